// Rounded sine tones, fast and still exactly what the scalar C library gives:
// out[j] = round-half-even(a * std::sin(((g * 2pi) * i) / sampleRate)) for
// i = first + j, with 2pi the single-precision 6.2831854820251465 and the
// phase computed in double in that order. A cheap sine of proven error is
// kept only where it must round as std::sin does; other samples are
// std::sin's. No state, no allocation; any thread. Requires count >= 0,
// room for count values, indices within +-2^53; NaN gives 0, results
// beyond int32_t saturate. See docs/performance.md on the sine.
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
