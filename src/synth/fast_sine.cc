#include "synth/fast_sine.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>

#include "synth/rounding.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WARBLET_HAVE_AVX2_KERNEL 1
#include <immintrin.h>
#else
#define WARBLET_HAVE_AVX2_KERNEL 0
#endif

#if defined(__wasm_simd128__)
#define WARBLET_HAVE_WASM_SIMD_KERNEL 1
#include <wasm_simd128.h>
#else
#define WARBLET_HAVE_WASM_SIMD_KERNEL 0
#endif

// The portable kernel's two lanes in the generic vectors of GCC and clang;
// any other compiler (or a build that defines WARBLET_NO_VECTOR_EXTENSIONS)
// gets the same operations one lane at a time, with the same results.
#if defined(__GNUC__) && !defined(WARBLET_NO_VECTOR_EXTENSIONS)
#define WARBLET_HAVE_VECTOR_EXTENSIONS 1
#else
#define WARBLET_HAVE_VECTOR_EXTENSIONS 0
#endif

// Why an accepted value is exact.
//
// The phase p = ((g * 2pi) * i) / rate is computed as written: two
// multiplications and a division, each one IEEE double rounding. There is no
// addition in it, so no contraction into a fused multiply-add can change it,
// and vector and scalar instructions give the same bits.
//
// The fast sine, for |p| <= kMaxPhase = 2^27:
//  1. k = an integer nearest to p / pi (within 0.5 + 2^-26), so
//     |p - k*pi| <= pi/2 + 2^-24 < 1.5709, and |k| < 2^26.
//  2. r = p - k*pi in two or three parts (Cody and Waite):
//     - with FMA: PI1 = RN(pi), PI2 = RN(pi - PI1). For k != 0, |p| > 1.5
//       and p - k*PI1 is a multiple of 2^-52 below 2 in magnitude, hence
//       exact in one fused step (k = 0 leaves p as it is); the
//       second step rounds once (<= 2^-53); |pi - PI1 - PI2| < 2^-108,
//       times |k| < 2^-82.
//     - without: PI1 (27 bits) and PI2 (25 bits) make k*PI1 and k*PI2
//       exact, p - k*PI1 is exact (Sterbenz), the other steps round at most
//       three times (<= 3 * 2^-53, with |k*PI3| < 2^-30); the split leaves
//       |pi - PI1 - PI2 - PI3| < 2^-113, times |k| < 2^-87.
//     Either way |r - (p - k*pi)| < 2^-51.
//  3. sin(p) = (-1)^k sin(p - k*pi); the sign flip is exact.
//  4. sin(r) by its Taylor polynomial to r^15: the series alternates with
//     shrinking terms for |r| < 1.5709, so the remainder is below the first
//     omitted term 1.5709^17 / 17! < 6.08e-12. Evaluation with at most 20
//     roundings per term costs at most 20 * 2^-53 * sinh(1.5709) < 5.2e-15,
//     the rounded coefficients at most 2^-53 * sinh(1.5709) < 2.6e-16.
//  So |s - sin(p)| <= 6.1e-12 < 2^-37.
//
// glibc's sin is within 1 ulp (< 2^-53 for |sin| < 1); allow 2^-52. Both
// y = RN(a * s) and the reference RN(a * sin_libm(p)) round once more
// (<= |a| * 2^-53 each). Hence |y - reference| < |a| * 2^-36. Where y lies
// farther than that from every n + 0.5, both lie strictly inside the same
// interval (n - 0.5, n + 0.5) and round to the same n. |y - round(y)| is
// exact for |y| < 2^52, so the test "distance from the nearest integer <
// 0.5 - |a| * 2^-36 - 2^-53" decides it (the 2^-53 covers the rounding of
// the threshold itself).

namespace warblet {
namespace {

constexpr double kTwoPi = std::bit_cast<float>(uint32_t{0x40C90FDB});
static_assert(kTwoPi == 6.2831854820251465);

constexpr double kMaxPhase = 134217728.0;  // 2^27
constexpr double kMaxAmplitude = 2147483647.0;
constexpr double kGuardScale = 0x1p-36;
constexpr double kRoundMagic = 0x1.8p52;  // adding it rounds to an integer

constexpr double kInvPi = 0x1.45f306dc9c883p-2;
// pi in two parts for the fused form.
[[maybe_unused]] constexpr double kPiFma1 = 0x1.921fb54442d18p+1;
[[maybe_unused]] constexpr double kPiFma2 = 0x1.1a62633145c07p-53;
// pi in three parts for the plain form (27 + 25 bits, then the rest).
constexpr double kPiPart1 = 0x1.921fb54000000p+1;
constexpr double kPiPart2 = 0x1.10b4610000000p-29;
constexpr double kPiPart3 = 0x1.a62633145c06ep-57;

// Taylor coefficients of sin: 1/3!, ... with alternating signs.
constexpr double kSin3 = -1.0 / 6.0;
constexpr double kSin5 = 1.0 / 120.0;
constexpr double kSin7 = -1.0 / 5040.0;
constexpr double kSin9 = 1.0 / 362880.0;
constexpr double kSin11 = -1.0 / 39916800.0;
constexpr double kSin13 = 1.0 / 6227020800.0;
constexpr double kSin15 = -1.0 / 1307674368000.0;

// Everything of one call that does not depend on the index.
struct Tone {
  double a;
  double step;       // g * 2pi
  double rate;       // the sample rate as a double
  double threshold;  // largest accepted distance from the nearest integer
};

Tone toneOf(double a, double g, int32_t sampleRate) {
  const double guard = std::fabs(a) * kGuardScale + 0x1p-53;
  return Tone{a, g * kTwoPi, static_cast<double>(sampleRate), 0.5 - guard};
}

// Whether the fast kernels' proof covers this call; otherwise every value
// comes from the reference formula.
bool fastPathApplies(double a, double g, int32_t sampleRate) {
  return sampleRate > 0 && std::fabs(a) <= kMaxAmplitude && std::isfinite(g);
}

int32_t referenceValue(const Tone& tone, int64_t i) {
  const double phase = (tone.step * static_cast<double>(i)) / tone.rate;
  return saturatingInt32(roundHalfEven(tone.a * std::sin(phase)));
}

int64_t renderReference(const Tone& tone, int64_t first, int64_t count,
                        int32_t* out) {
  for (int64_t j = 0; j < count; ++j) {
    out[j] = referenceValue(tone, first + j);
  }
  return count;
}

// Fast values for the indices index .. index + kBlock - 1: value[l] holds
// the rounded value where proven[l] is nonzero, and 0 elsewhere. Two lanes
// at a time in the compiler's generic vectors (SSE2 on every x86-64), and
// the polynomial by Estrin's scheme: both shorten the dependency chains that
// bound a scalar loop.
constexpr int kBlock = 2;

#if WARBLET_HAVE_VECTOR_EXTENSIONS

using Lanes = double __attribute__((vector_size(2 * sizeof(double))));
using LaneBits = int64_t __attribute__((vector_size(2 * sizeof(double))));

Lanes absolute(Lanes x) {
  return reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(x) & INT64_MAX);
}

void fastBlock(const Tone& tone, double index, double* value, int64_t* proven) {
  const Lanes i = {index, index + 1};
  const Lanes p = (tone.step * i) / tone.rate;
  const Lanes shifted = p * kInvPi + kRoundMagic;
  const Lanes k = shifted - kRoundMagic;
  Lanes r = p - k * kPiPart1;
  r = r - k * kPiPart2;
  r = r - k * kPiPart3;
  const Lanes r2 = r * r;
  const Lanes r4 = r2 * r2;
  const Lanes r8 = r4 * r4;
  const Lanes q = ((kSin15 * r4 + (kSin13 * r2 + kSin11)) * r8 +
                   (kSin9 * r2 + kSin7) * r4) +
                  (kSin5 * r2 + kSin3);
  // The parity of k is the lowest bit of `shifted`; it flips the sign.
  const LaneBits oddSign = reinterpret_cast<LaneBits>(shifted) << 63;
  const Lanes s = reinterpret_cast<Lanes>(
      reinterpret_cast<LaneBits>(r + (r2 * r) * q) ^ oddSign);
  const Lanes y = tone.a * s;
  const Lanes n = (y + kRoundMagic) - kRoundMagic;  // round half to even
  const LaneBits good =
      (absolute(p) <= kMaxPhase) & (absolute(y - n) <= tone.threshold);
  for (int l = 0; l < kBlock; ++l) {
    value[l] = good[l] != 0 ? n[l] : 0.0;
    proven[l] = good[l];
  }
}

#else

// One lane of the block below, in exactly its operations and order.
void fastLane(const Tone& tone, double i, double* value, int64_t* proven) {
  const double p = (tone.step * i) / tone.rate;
  const double shifted = p * kInvPi + kRoundMagic;
  const double k = shifted - kRoundMagic;
  double r = p - k * kPiPart1;
  r = r - k * kPiPart2;
  r = r - k * kPiPart3;
  const double r2 = r * r;
  const double r4 = r2 * r2;
  const double r8 = r4 * r4;
  const double q = ((kSin15 * r4 + (kSin13 * r2 + kSin11)) * r8 +
                    (kSin9 * r2 + kSin7) * r4) +
                   (kSin5 * r2 + kSin3);
  // The parity of k is the lowest bit of `shifted`; it flips the sign.
  const uint64_t oddSign = std::bit_cast<uint64_t>(shifted) << 63;
  const double s = std::bit_cast<double>(
      std::bit_cast<uint64_t>(r + (r2 * r) * q) ^ oddSign);
  const double y = tone.a * s;
  const double n = (y + kRoundMagic) - kRoundMagic;  // round half to even
  const bool good =
      std::fabs(p) <= kMaxPhase && std::fabs(y - n) <= tone.threshold;
  *value = good ? n : 0.0;
  *proven = good ? -1 : 0;
}

void fastBlock(const Tone& tone, double index, double* value, int64_t* proven) {
  for (int l = 0; l < kBlock; ++l) {
    fastLane(tone, index + l, &value[l], &proven[l]);
  }
}

#endif  // WARBLET_HAVE_VECTOR_EXTENSIONS

int64_t renderPortable(const Tone& tone, int64_t first, int64_t count,
                       int32_t* out) {
  // Extended intermediate precision would void the bound above.
  if constexpr (FLT_EVAL_METHOD != 0) {
    return renderReference(tone, first, count, out);
  }
  int64_t fallbacks = 0;
  double value[kBlock];
  int64_t proven[kBlock];
  for (int64_t j = 0; j < count; j += kBlock) {
    fastBlock(tone, static_cast<double>(first + j), value, proven);
    const int64_t n = std::min<int64_t>(kBlock, count - j);
    for (int64_t l = 0; l < n; ++l) {
      if (proven[l] != 0) {
        out[j + l] = static_cast<int32_t>(value[l]);
      } else {
        out[j + l] = referenceValue(tone, first + j + l);
        ++fallbacks;
      }
    }
  }
  return fallbacks;
}

uint8_t pcm8Byte(int32_t value) {
  return static_cast<uint8_t>(static_cast<uint32_t>(value) + 128U);
}

// Four lanes of indices index .. index + 3; the lanes set in `badLanes`
// are recomputed with the reference formula.
[[maybe_unused]] int64_t fixLanes(const Tone& tone, int64_t index, int badLanes,
                                  int32_t* out) {
  int64_t fixed = 0;
  for (int lane = 0; lane < 4; ++lane) {
    if ((badLanes & (1 << lane)) != 0) {
      out[lane] = referenceValue(tone, index + lane);
      ++fixed;
    }
  }
  return fixed;
}

#if WARBLET_HAVE_AVX2_KERNEL

__attribute__((target("avx2,fma"))) int64_t renderAvx2Fma(const Tone& tone,
                                                          int64_t first,
                                                          int64_t count,
                                                          int32_t* out) {
  const __m256d step = _mm256_set1_pd(tone.step);
  const __m256d rate = _mm256_set1_pd(tone.rate);
  const __m256d amplitude = _mm256_set1_pd(tone.a);
  const __m256d threshold = _mm256_set1_pd(tone.threshold);
  const __m256d maxPhase = _mm256_set1_pd(kMaxPhase);
  const __m256d magic = _mm256_set1_pd(kRoundMagic);
  const __m256d invPi = _mm256_set1_pd(kInvPi);
  const __m256d pi1 = _mm256_set1_pd(kPiFma1);
  const __m256d pi2 = _mm256_set1_pd(kPiFma2);
  const __m256d absMask =
      _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const __m256d four = _mm256_set1_pd(4.0);
  __m256d index = _mm256_setr_pd(
      static_cast<double>(first), static_cast<double>(first + 1),
      static_cast<double>(first + 2), static_cast<double>(first + 3));

  int64_t fallbacks = 0;
  int64_t j = 0;
  for (; j + 4 <= count; j += 4) {
    const __m256d p = _mm256_div_pd(_mm256_mul_pd(step, index), rate);
    index = _mm256_add_pd(index, four);
    const __m256d shifted = _mm256_fmadd_pd(p, invPi, magic);
    const __m256d k = _mm256_sub_pd(shifted, magic);
    __m256d r = _mm256_fnmadd_pd(k, pi1, p);
    r = _mm256_fnmadd_pd(k, pi2, r);
    // The polynomial in r^2 by Estrin's scheme: a shorter dependency chain
    // than Horner's, with no more roundings per term.
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d r4 = _mm256_mul_pd(r2, r2);
    const __m256d r8 = _mm256_mul_pd(r4, r4);
    const __m256d q0 =
        _mm256_fmadd_pd(_mm256_set1_pd(kSin5), r2, _mm256_set1_pd(kSin3));
    const __m256d q1 =
        _mm256_fmadd_pd(_mm256_set1_pd(kSin9), r2, _mm256_set1_pd(kSin7));
    const __m256d q2 =
        _mm256_fmadd_pd(_mm256_set1_pd(kSin13), r2, _mm256_set1_pd(kSin11));
    const __m256d q3 = _mm256_fmadd_pd(_mm256_set1_pd(kSin15), r4, q2);
    const __m256d q = _mm256_fmadd_pd(q3, r8, _mm256_fmadd_pd(q1, r4, q0));
    __m256d s = _mm256_fmadd_pd(_mm256_mul_pd(r2, r), q, r);
    // The parity of k sits in the lowest bit of `shifted`: move it to the
    // sign bit.
    const __m256d oddSign = _mm256_castsi256_pd(
        _mm256_slli_epi64(_mm256_castpd_si256(shifted), 63));
    s = _mm256_xor_pd(s, oddSign);
    const __m256d y = _mm256_mul_pd(amplitude, s);
    const __m256d n =
        _mm256_round_pd(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d distance = _mm256_and_pd(_mm256_sub_pd(y, n), absMask);
    const __m256d nearHalf = _mm256_cmp_pd(distance, threshold, _CMP_NLE_UQ);
    const __m256d outOfRange =
        _mm256_cmp_pd(_mm256_and_pd(p, absMask), maxPhase, _CMP_NLE_UQ);
    const int badLanes = _mm256_movemask_pd(_mm256_or_pd(nearHalf, outOfRange));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j),
                     _mm256_cvtpd_epi32(n));
    if (badLanes != 0) {
      fallbacks += fixLanes(tone, first + j, badLanes, out + j);
    }
  }
  return fallbacks + renderPortable(tone, first + j, count - j, out + j);
}

#endif  // WARBLET_HAVE_AVX2_KERNEL

#if WARBLET_HAVE_WASM_SIMD_KERNEL

// WebAssembly's f64x2, four vectors at a time for independent chains. It
// has no fused multiply-add, so the reduction is the plain form's, and the
// sine is a shorter one with its own, wider bound (a value near a half-way
// point costs one std::sin, and there are few of them):
//  0. The phase is q = RN(x * RN(1 / rate)) with x = RN((g * 2pi) * i): a
//     multiplication where the reference phase p = RN(x / rate) divides.
//     Each of the three roundings is within 2^-53 relative, so
//     |q - p| < |x / rate| * 2^-51 <= P * 2^-50, with P the largest |p|
//     of the call, and |sin(q) - sin(p)| <= |q - p|.
//  1. For |q| <= 2^27, k and the first two steps of the reduction as in
//     the plain form, so |k| < 2^26 and |q - k*PI1 - k*PI2 - (q - k*pi)| <
//     2^-52 + |k| * |pi - PI1 - PI2|, and |pi - PI1 - PI2| < 2^-56 (PI3
//     left out): |r - (q - k*pi)| < 2^-52 + 2^-30, with |r| < 1.5709.
//  2. sin(r) by its Taylor polynomial to r^11: the remainder is below
//     1.5709^13 / 13! < 5.70e-8; the evaluation, at most 20 roundings per
//     term, and the rounded coefficients add less than 5.5e-15.
//  So |s - sin(p)| < 5.70e-8 + 7.8e-10 + P * 2^-50 < 2^-24 + P * 2^-50,
//  and with the C library's 1 ulp and both final roundings,
//  |y - reference| < |a| * (2^-23 + P * 2^-50).
//  Rounding half to even is f64x2.nearest, which gives what adding and
//  subtracting 1.5 * 2^52 gives for every |y| < 2^51.
//  For indices i >= 0, |q| and |p| grow with i (each rounding is
//  monotonic): where the last index's |q| is within 2^27 every one is, the
//  lanes are not checked one by one, and P < 2 |q| of the last index.
//  Otherwise each lane is checked, and P < 2^28 for the lanes accepted.
constexpr double kWasmGuardScale = 0x1p-23;
constexpr double kWasmPhaseGuardScale = 0x1p-50;

struct WasmTone {
  v128_t step;
  v128_t inverseRate;
  v128_t amplitude;
  v128_t threshold;
};

struct WasmLanes {
  v128_t value;  // the rounded values, as doubles
  v128_t good;   // all ones in the lanes the proof covers
};

inline v128_t splat(double x) { return wasm_f64x2_splat(x); }

template <bool kCheckPhase>
inline WasmLanes wasmLanes(const WasmTone& tone, v128_t i) {
  const v128_t p =
      wasm_f64x2_mul(wasm_f64x2_mul(tone.step, i), tone.inverseRate);
  const v128_t magic = splat(kRoundMagic);
  const v128_t shifted =
      wasm_f64x2_add(wasm_f64x2_mul(p, splat(kInvPi)), magic);
  const v128_t k = wasm_f64x2_sub(shifted, magic);
  v128_t r = wasm_f64x2_sub(p, wasm_f64x2_mul(k, splat(kPiPart1)));
  r = wasm_f64x2_sub(r, wasm_f64x2_mul(k, splat(kPiPart2)));
  const v128_t r2 = wasm_f64x2_mul(r, r);
  const v128_t r4 = wasm_f64x2_mul(r2, r2);
  const auto term = [](double c, v128_t x, v128_t d) {
    return wasm_f64x2_add(wasm_f64x2_mul(splat(c), x), d);
  };
  // (1/3! + r^2/5!) + r^4 ((1/7! + r^2/9!) + r^4/11!), signs alternating.
  const v128_t q = wasm_f64x2_add(
      term(kSin5, r2, splat(kSin3)),
      wasm_f64x2_mul(term(kSin11, r4, term(kSin9, r2, splat(kSin7))), r4));
  // The parity of k is the lowest bit of `shifted`; it flips the sign.
  const v128_t oddSign = wasm_i64x2_shl(shifted, 63);
  const v128_t s = wasm_v128_xor(
      wasm_f64x2_add(r, wasm_f64x2_mul(wasm_f64x2_mul(r2, r), q)), oddSign);
  const v128_t y = wasm_f64x2_mul(tone.amplitude, s);
  const v128_t n = wasm_f64x2_nearest(y);
  v128_t good =
      wasm_f64x2_le(wasm_f64x2_abs(wasm_f64x2_sub(y, n)), tone.threshold);
  if constexpr (kCheckPhase) {
    good =
        wasm_v128_and(good, wasm_f64x2_le(wasm_f64x2_abs(p), splat(kMaxPhase)));
  }
  return WasmLanes{n, good};
}

// `phaseBound`: P above, the largest |phase| of the call.
WasmTone wasmToneOf(const Tone& tone, double phaseBound) {
  const double guard = std::fabs(tone.a) * (kWasmGuardScale +
                                            phaseBound * kWasmPhaseGuardScale) +
                       0x1p-53;
  return WasmTone{splat(tone.step), splat(1.0 / tone.rate), splat(tone.a),
                  splat(0.5 - guard)};
}

template <bool kCheckPhase>
int64_t renderWasmLanes(const Tone& tone, double phaseBound, int64_t first,
                        int64_t count, int32_t* out) {
  const WasmTone lanes = wasmToneOf(tone, phaseBound);
  const v128_t four = splat(4.0);
  v128_t low = wasm_f64x2_make(static_cast<double>(first),
                               static_cast<double>(first + 1));
  v128_t high = wasm_f64x2_make(static_cast<double>(first + 2),
                                static_cast<double>(first + 3));
  int64_t fallbacks = 0;
  int64_t j = 0;
  for (; j + 4 <= count; j += 4) {
    const WasmLanes a = wasmLanes<kCheckPhase>(lanes, low);
    const WasmLanes b = wasmLanes<kCheckPhase>(lanes, high);
    low = wasm_f64x2_add(low, four);
    high = wasm_f64x2_add(high, four);
    // Every value lies within int32_t (|a| <= 2^31 - 1); lanes 2 and 3 of
    // each conversion are 0.
    const v128_t values = wasm_i32x4_shuffle(
        wasm_i32x4_trunc_sat_f64x2_zero(a.value),
        wasm_i32x4_trunc_sat_f64x2_zero(b.value), 0, 1, 4, 5);
    wasm_v128_store(out + j, values);
    if (!wasm_i64x2_all_true(wasm_v128_and(a.good, b.good))) {
      const int good = static_cast<int>(wasm_i64x2_bitmask(a.good) |
                                        (wasm_i64x2_bitmask(b.good) << 2));
      fallbacks += fixLanes(tone, first + j, ~good & 0xF, out + j);
    }
  }
  return fallbacks + renderPortable(tone, first + j, count - j, out + j);
}

// Eight-bit tones (|a| <= 255, every amplitude an 8-bit tone has) whose
// phases all lie within the reduction's range take a shorter road still:
// the reduction in f64x2 as above, then the sine in single precision, four
// lanes to an f32x4, and the bytes taken from the rounding's bits. The
// bound, with u = 2^-24:
//  1. q and k as above. The reduction in one step with PI = RN(pi):
//     r = RN(q - RN(k * PI)). With |k| <= |q| / pi + 1, |PI - pi| < 2^-52
//     and its two roundings, |r - (q - k*pi)| < P * 2^-52 + 2^-50, so with
//     the phase's own error r is within P * 2^-49 + 2^-50 of p - k*pi, and
//     |r| < 1.5709.
//  2. (-1)^k goes onto r (the sine is odd; the flip is exact), and r is
//     rounded to single precision: within u more, as |r| < 2.
//  3. sin(r) by its Taylor polynomial to r^11 in single precision, the
//     coefficients rounded to it: the remainder is below 5.70e-8 < 0.96u;
//     the roundings, followed term by term through the scheme below (each
//     step's relative error times the size of what it rounds), add less
//     than 5.2u.
//  So |s - sin(p)| < 7.2u + P * 2^-49 + 2^-50 < 2^-20 + P * 2^-49.
//  4. y = RN(RN(a) * s) lies within 2.1u * |a| of a * s, and the reference
//     within |a| * 2^-51 of a * sin(p): |y - reference| < |a| * (2^-19 +
//     P * 2^-49).
//  Adding 1.5 * 2^23 rounds |y| < 2^22 half to even, the integer n sitting
//  in the low bits of the sum as two's complement, and |y - n| is exact.
//  The threshold, rounded to single precision, keeps 2^-25 to spare.
constexpr double kNarrowMaxAmplitude = 255.0;
constexpr double kNarrowGuardScale = 0x1p-19;
constexpr double kNarrowPhaseGuardScale = 0x1p-49;
constexpr float kNarrowRoundMagic = 0x1.8p23F;

struct NarrowTone {
  v128_t step;
  v128_t inverseRate;
  v128_t amplitude;  // f32x4
  v128_t threshold;  // f32x4
};

NarrowTone narrowToneOf(const Tone& tone, double phaseBound) {
  const double guard =
      std::fabs(tone.a) *
          (kNarrowGuardScale + phaseBound * kNarrowPhaseGuardScale) +
      0x1p-25;
  return NarrowTone{splat(tone.step), splat(1.0 / tone.rate),
                    wasm_f32x4_splat(static_cast<float>(tone.a)),
                    wasm_f32x4_splat(static_cast<float>(0.5 - guard))};
}

// (-1)^k * r for the two phases of `i`, in single precision (lanes 0, 1).
inline v128_t reducedPhases(const NarrowTone& tone, v128_t i) {
  const v128_t p =
      wasm_f64x2_mul(wasm_f64x2_mul(tone.step, i), tone.inverseRate);
  const v128_t magic = splat(kRoundMagic);
  const v128_t shifted =
      wasm_f64x2_add(wasm_f64x2_mul(p, splat(kInvPi)), magic);
  const v128_t k = wasm_f64x2_sub(shifted, magic);
  const v128_t r = wasm_f64x2_sub(p, wasm_f64x2_mul(k, splat(kPiFma1)));
  return wasm_f32x4_demote_f64x2_zero(
      wasm_v128_xor(r, wasm_i64x2_shl(shifted, 63)));
}

struct NarrowLanes {
  v128_t value;  // i32x4: the rounded values
  v128_t good;   // all ones in the lanes the proof covers
};

// The values of the indices in `low` and `high`, four lanes.
inline NarrowLanes narrowLanes(const NarrowTone& tone, v128_t low,
                               v128_t high) {
  const v128_t r = wasm_i32x4_shuffle(reducedPhases(tone, low),
                                      reducedPhases(tone, high), 0, 1, 4, 5);
  const auto term = [](float c, v128_t x, v128_t d) {
    return wasm_f32x4_add(wasm_f32x4_mul(wasm_f32x4_splat(c), x), d);
  };
  const v128_t r2 = wasm_f32x4_mul(r, r);
  const v128_t r4 = wasm_f32x4_mul(r2, r2);
  // (1/3! + r^2/5!) + r^4 ((1/7! + r^2/9!) + r^4/11!), signs alternating.
  const v128_t q = wasm_f32x4_add(
      term(kSin5, r2, wasm_f32x4_splat(kSin3)),
      wasm_f32x4_mul(term(kSin11, r4, term(kSin9, r2, wasm_f32x4_splat(kSin7))),
                     r4));
  const v128_t s = wasm_f32x4_add(r, wasm_f32x4_mul(wasm_f32x4_mul(r2, r), q));
  const v128_t y = wasm_f32x4_mul(tone.amplitude, s);
  const v128_t magic = wasm_f32x4_splat(kNarrowRoundMagic);
  const v128_t rounded = wasm_f32x4_add(y, magic);
  const v128_t n = wasm_f32x4_sub(rounded, magic);
  return NarrowLanes{
      wasm_i32x4_sub(rounded, magic),
      wasm_f32x4_le(wasm_f32x4_abs(wasm_f32x4_sub(y, n)), tone.threshold)};
}

// Sixteen values at a time, each value's low byte with its top bit flipped
// (adding 128 to a byte); the last few made as sixteen, and only those
// wanted kept.
int64_t renderNarrowPcm8(const Tone& tone, double phaseBound, int64_t first,
                         int64_t count, uint8_t* out) {
  const NarrowTone lanes = narrowToneOf(tone, phaseBound);
  v128_t base = wasm_f64x2_make(static_cast<double>(first),
                                static_cast<double>(first + 1));
  const v128_t lowByte = wasm_i32x4_splat(0xFF);
  const v128_t topBit = wasm_i8x16_splat(static_cast<int8_t>(0x80));
  int64_t fallbacks = 0;
  uint8_t last[16];
  for (int64_t j = 0; j < count; j += 16) {
    const int64_t wanted = std::min<int64_t>(16, count - j);
    uint8_t* const to = wanted == 16 ? out + j : last;
    NarrowLanes lane[4];
    for (int v = 0; v < 4; ++v) {
      lane[v] = narrowLanes(lanes, wasm_f64x2_add(base, splat(4.0 * v)),
                            wasm_f64x2_add(base, splat(4.0 * v + 2.0)));
    }
    base = wasm_f64x2_add(base, splat(16.0));
    const v128_t good =
        wasm_v128_and(wasm_v128_and(lane[0].good, lane[1].good),
                      wasm_v128_and(lane[2].good, lane[3].good));
    if (wasm_i32x4_all_true(good)) {
      const auto low = [&](int v) {
        return wasm_v128_and(lane[v].value, lowByte);
      };
      const v128_t bytes =
          wasm_u8x16_narrow_i16x8(wasm_u16x8_narrow_i32x4(low(0), low(1)),
                                  wasm_u16x8_narrow_i32x4(low(2), low(3)));
      wasm_v128_store(to, wasm_v128_xor(bytes, topBit));
    } else {
      int32_t values[16];
      const int wantedLanes = (1 << wanted) - 1;
      for (int v = 0; v < 4; ++v) {
        wasm_v128_store(values + 4 * v, lane[v].value);
        const int badLanes =
            ~static_cast<int>(wasm_i32x4_bitmask(lane[v].good)) &
            (wantedLanes >> 4 * v) & 0xF;
        fallbacks +=
            fixLanes(tone, first + j + 4 * v, badLanes, values + 4 * v);
      }
      for (int l = 0; l < 16; ++l) to[l] = pcm8Byte(values[l]);
    }
    if (to == last) std::memcpy(out + j, last, static_cast<size_t>(wanted));
  }
  return fallbacks;
}

// The bound P on the call's phases where the fast sine covers every one of
// them (by the last one's), or nothing where each lane is checked.
std::optional<double> phaseBoundOf(const Tone& tone, int64_t first,
                                   int64_t count) {
  const double lastPhase =
      (tone.step * static_cast<double>(first + count - 1)) * (1.0 / tone.rate);
  if (first < 0 || !(std::fabs(lastPhase) <= kMaxPhase)) return std::nullopt;
  return 2 * std::fabs(lastPhase);
}

int64_t renderWasmSimd128(const Tone& tone, int64_t first, int64_t count,
                          int32_t* out) {
  const std::optional<double> bound = phaseBoundOf(tone, first, count);
  return bound ? renderWasmLanes<false>(tone, *bound, first, count, out)
               : renderWasmLanes<true>(tone, 2 * kMaxPhase, first, count, out);
}

// The 8-bit tones the narrow road covers; false for the rest.
bool renderWasmPcm8(const Tone& tone, int64_t first, int64_t count,
                    uint8_t* out, int64_t* fallbacks) {
  const std::optional<double> bound = phaseBoundOf(tone, first, count);
  if (!bound || !(std::fabs(tone.a) <= kNarrowMaxAmplitude)) return false;
  *fallbacks = renderNarrowPcm8(tone, *bound, first, count, out);
  return true;
}

#endif  // WARBLET_HAVE_WASM_SIMD_KERNEL

}  // namespace

bool sineKernelSupported(SineKernel kernel) {
  switch (kernel) {
    case SineKernel::kPortable:
      return true;
    case SineKernel::kAvx2Fma:
#if WARBLET_HAVE_AVX2_KERNEL
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
      return false;
#endif
    case SineKernel::kWasmSimd128:
      return WARBLET_HAVE_WASM_SIMD_KERNEL != 0;
  }
  return false;
}

SineKernel bestSineKernel() {
  static const SineKernel best =
      sineKernelSupported(SineKernel::kAvx2Fma)       ? SineKernel::kAvx2Fma
      : sineKernelSupported(SineKernel::kWasmSimd128) ? SineKernel::kWasmSimd128
                                                      : SineKernel::kPortable;
  return best;
}

int64_t renderSineRounded(double a, double g, int32_t sampleRate, int64_t first,
                          int64_t count, int32_t* out) {
  return renderSineRoundedWith(bestSineKernel(), a, g, sampleRate, first, count,
                               out);
}

int64_t renderSineRoundedWith(SineKernel kernel, double a, double g,
                              int32_t sampleRate, int64_t first, int64_t count,
                              int32_t* out) {
  if (count <= 0) {
    return 0;
  }
  const Tone tone = toneOf(a, g, sampleRate);
  if (!fastPathApplies(a, g, sampleRate)) {
    return renderReference(tone, first, count, out);
  }
#if WARBLET_HAVE_AVX2_KERNEL
  if (kernel == SineKernel::kAvx2Fma) {
    return renderAvx2Fma(tone, first, count, out);
  }
#endif
#if WARBLET_HAVE_WASM_SIMD_KERNEL
  if (kernel == SineKernel::kWasmSimd128) {
    return renderWasmSimd128(tone, first, count, out);
  }
#endif
  (void)kernel;
  return renderPortable(tone, first, count, out);
}

int64_t renderSinePcm8(double a, double g, int32_t sampleRate, int64_t first,
                       int64_t count, uint8_t* out) {
  return renderSinePcm8With(bestSineKernel(), a, g, sampleRate, first, count,
                            out);
}

int64_t renderSinePcm8With(SineKernel kernel, double a, double g,
                           int32_t sampleRate, int64_t first, int64_t count,
                           uint8_t* out) {
#if WARBLET_HAVE_WASM_SIMD_KERNEL
  int64_t narrowFallbacks = 0;
  if (kernel == SineKernel::kWasmSimd128 && count > 0 &&
      fastPathApplies(a, g, sampleRate) &&
      renderWasmPcm8(toneOf(a, g, sampleRate), first, count, out,
                     &narrowFallbacks)) {
    return narrowFallbacks;
  }
#endif
  // The values a piece at a time, small enough to stay in the first-level
  // cache, then packed.
  constexpr int64_t kPiece = 1024;
  int32_t values[kPiece];
  int64_t fallbacks = 0;
  for (int64_t done = 0; done < count; done += kPiece) {
    const int64_t n = std::min(kPiece, count - done);
    fallbacks += renderSineRoundedWith(kernel, a, g, sampleRate, first + done,
                                       n, values);
    for (int64_t j = 0; j < n; ++j) out[done + j] = pcm8Byte(values[j]);
  }
  return fallbacks;
}

int32_t referenceSineSample(double a, double g, int32_t sampleRate, int64_t i) {
  return referenceValue(toneOf(a, g, sampleRate), i);
}

}  // namespace warblet
