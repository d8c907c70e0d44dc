// Rounded sine tones, fast and still exactly what the scalar C library gives:
// out[j] = round-half-even(a * std::sin(((g * 2pi) * i) / sampleRate)) for
// i = first + j, with 2pi the single-precision 6.2831854820251465 and the
// phase computed in double exactly in that order.
//
// How: a cheap sine (own range reduction and polynomial, four lanes at a time
// with AVX2/FMA where the processor has them, or with WebAssembly's 128-bit
// SIMD where the build targets it) whose error is bounded by
// proof. Each value is accepted only where a * sine lies farther from a
// half-way point n + 0.5 than that bound plus the C library's own error, so
// both round to the same integer; every other sample (and every phase beyond
// the reduction's proven range) is computed with std::sin itself. No state,
// no allocation; safe to call from any thread.
//
// Preconditions: count >= 0, out has room for count values, and the indices
// first .. first + count - 1 lie within +-2^53 (exact as doubles). Any a, g
// and sampleRate are accepted: values are those of the scalar formula, with
// NaN giving 0 and results beyond int32_t saturating at its ends.
#pragma once

#include <cstdint>

namespace warblet {

enum class SineKernel {
  kPortable,     // plain C++, one sample at a time
  kAvx2Fma,      // four samples at a time; x86-64 with AVX2 and FMA only
  kWasmSimd128,  // four samples at a time in two f64x2; a build for
                 // WebAssembly with SIMD128 (-msimd128) only
};

// Whether this processor can run `kernel`.
bool sineKernelSupported(SineKernel kernel);

// The fastest kernel this processor runs, chosen once at first use.
SineKernel bestSineKernel();

// Fills out[0 .. count - 1] as described above with the best kernel.
// Returns how many of the values were computed with std::sin (the rest came
// from the fast sine and are provably equal).
int64_t renderSineRounded(double a, double g, int32_t sampleRate, int64_t first,
                          int64_t count, int32_t* out);

// The same with a chosen kernel, which must be supported.
int64_t renderSineRoundedWith(SineKernel kernel, double a, double g,
                              int32_t sampleRate, int64_t first, int64_t count,
                              int32_t* out);

// The same values as 8-bit PCM, one byte each: out[j] is the value plus
// 128, kept to its low 8 bits (the byte a WAV image holds for it). Returns
// how many came from std::sin.
int64_t renderSinePcm8(double a, double g, int32_t sampleRate, int64_t first,
                       int64_t count, uint8_t* out);
int64_t renderSinePcm8With(SineKernel kernel, double a, double g,
                           int32_t sampleRate, int64_t first, int64_t count,
                           uint8_t* out);

// One value of the plain scalar formula with std::sin: what every kernel
// must reproduce.
int32_t referenceSineSample(double a, double g, int32_t sampleRate, int64_t i);

}  // namespace warblet
