#include "synth/fast_sine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace warblet {
namespace {

constexpr int32_t kRate = 44100;
constexpr double kAmplitude8Bit = 26.0;     // round(0.1 * 255)
constexpr double kAmplitude16Bit = 3277.0;  // round(0.1 * 32765)
constexpr double kLargestAmplitude = 2147483647.0;

// The formula every kernel must follow, written out here on its own: the
// phase ((g * 2pi) * i) / rate in double, in that order, with 2pi rounded to
// single precision; a * sin(phase) rounded half to even; NaN gives 0 and
// values beyond int32_t stop at its ends.
int32_t formulaSample(double a, double g, int32_t rate, int64_t i) {
  const double twoPi = static_cast<float>(2.0 * std::numbers::pi);
  const double phase =
      ((g * twoPi) * static_cast<double>(i)) / static_cast<double>(rate);
  const double value = std::nearbyint(a * std::sin(phase));  // half to even
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

std::vector<SineKernel> supportedKernels() {
  std::vector<SineKernel> kernels;
  for (SineKernel kernel : {SineKernel::kPortable, SineKernel::kAvx2Fma,
                            SineKernel::kWasmSimd128}) {
    if (sineKernelSupported(kernel)) {
      kernels.push_back(kernel);
    }
  }
  return kernels;
}

const char* kernelName(SineKernel kernel) {
  switch (kernel) {
    case SineKernel::kPortable:
      return "portable";
    case SineKernel::kAvx2Fma:
      return "avx2+fma";
    case SineKernel::kWasmSimd128:
      return "wasm simd128";
  }
  return "?";
}

// What a mismatch means: how far the exact product lies from a half-way
// point (long double carries 11 more bits than the values compared).
std::string describeMismatch(double a, double g, int32_t rate, int64_t i,
                             int32_t got, int32_t want) {
  const double phase =
      ((g * 6.2831854820251465) * static_cast<double>(i)) / rate;
  const long double exact = a * std::sin(static_cast<long double>(phase));
  const long double fromHalf =
      std::fabs(std::fabs(exact - std::nearbyint(exact)) - 0.5L);
  char text[200];
  std::snprintf(text, sizeof text,
                "a=%.17g g=%.17g rate=%d i=%lld: got %d, want %d; exact "
                "product %.21Lg, %.3Lg from a half-way point",
                a, g, rate, static_cast<long long>(i), got, want, exact,
                fromHalf);
  return text;
}

struct Coverage {
  int64_t samples = 0;    // compared values, per kernel
  int64_t fallbacks = 0;  // of those, taken from the C library
};

uint8_t pcm8ByteOf(int32_t value) {
  return static_cast<uint8_t>(static_cast<uint32_t>(value) + 128U);
}

// Compares every supported kernel with the scalar formula on indices
// first .. first + count - 1, in chunks, as values and as 8-bit bytes (a
// road of its own in some kernels), and stops at the first few mismatches
// of each kernel.
void expectMatchesReference(double a, double g, int32_t rate, int64_t first,
                            int64_t count, Coverage& coverage) {
  constexpr int64_t kChunk = 1 << 16;
  std::vector<int32_t> want(kChunk);
  std::vector<int32_t> got(kChunk);
  std::vector<uint8_t> gotBytes(kChunk);
  for (int64_t start = first; start < first + count; start += kChunk) {
    const int64_t n = std::min(kChunk, first + count - start);
    for (int64_t j = 0; j < n; ++j) {
      want[j] = formulaSample(a, g, rate, start + j);
    }
    for (SineKernel kernel : supportedKernels()) {
      coverage.fallbacks +=
          renderSineRoundedWith(kernel, a, g, rate, start, n, got.data());
      renderSinePcm8With(kernel, a, g, rate, start, n, gotBytes.data());
      int mismatches = 0;
      for (int64_t j = 0; j < n && mismatches < 5; ++j) {
        if (got[j] != want[j]) {
          ++mismatches;
          ADD_FAILURE() << kernelName(kernel) << ": "
                        << describeMismatch(a, g, rate, start + j, got[j],
                                            want[j]);
        }
        if (gotBytes[j] != pcm8ByteOf(want[j])) {
          ++mismatches;
          const int byteValue = (gotBytes[j] ^ 0x80) - 128;  // its low 8 bits
          ADD_FAILURE() << kernelName(kernel) << ", as an 8-bit byte: "
                        << describeMismatch(a, g, rate, start + j, byteValue,
                                            static_cast<int8_t>(want[j]));
        }
      }
      if (mismatches > 0) {
        return;
      }
    }
    coverage.samples += n;
  }
}

// One stretch of samples to compare: amplitude, pitch, rate and indices.
struct Sweep {
  double a;
  double g;
  int32_t rate;
  int64_t first;
  int64_t count;
};

void report(const Coverage& coverage);

// Compares every sweep until the first one that fails; returns the coverage
// (also reported as the test's properties).
Coverage expectSweepsMatch(const std::vector<Sweep>& sweeps) {
  Coverage coverage;
  for (const Sweep& sweep : sweeps) {
    if (testing::Test::HasFailure()) break;
    expectMatchesReference(sweep.a, sweep.g, sweep.rate, sweep.first,
                           sweep.count, coverage);
  }
  report(coverage);
  return coverage;
}

void report(const Coverage& coverage) {
  testing::Test::RecordProperty("samples", std::to_string(coverage.samples));
  testing::Test::RecordProperty("fallbacks",
                                std::to_string(coverage.fallbacks));
  std::printf("compared %lld samples per kernel, %lld fallbacks in all\n",
              static_cast<long long>(coverage.samples),
              static_cast<long long>(coverage.fallbacks));
}

std::vector<int32_t> rendered(double a, double g, int32_t rate, int64_t first,
                              int64_t count,
                              SineKernel kernel = bestSineKernel()) {
  std::vector<int32_t> out(static_cast<size_t>(count));
  renderSineRoundedWith(kernel, a, g, rate, first, count, out.data());
  return out;
}

TEST(FastSineTest, StartsOfKnownTones) {
  // "A" at 440 Hz and "C" octave 2 at 523 Hz, 8 bits at volume 0.1.
  const std::vector<int32_t> a440 = {0, 2, 3, 5, 6, 8, 10, 11, 12, 14, 15, 17};
  const std::vector<int32_t> c523 = {0, 2, 4, 6, 8, 9, 11, 13, 15, 16, 18, 19};
  for (SineKernel kernel : supportedKernels()) {
    SCOPED_TRACE(kernelName(kernel));
    EXPECT_EQ(rendered(kAmplitude8Bit, 440, kRate, 0, 12, kernel), a440);
    EXPECT_EQ(rendered(kAmplitude8Bit, 523, kRate, 0, 12, kernel), c523);
  }
}

TEST(FastSineTest, AnySplitOfARangeGivesTheSameValues) {
  // Lengths that leave every remainder of the four-lane loop, at offsets
  // that are not multiples of four, into unaligned storage.
  const std::vector<int32_t> whole =
      rendered(kAmplitude8Bit, 1319, kRate, 0, 1000);
  for (SineKernel kernel : supportedKernels()) {
    SCOPED_TRACE(kernelName(kernel));
    for (int64_t first : {0, 1, 2, 3, 5, 997}) {
      for (int64_t count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 13}) {
        if (first + count > 1000) {
          continue;
        }
        std::vector<int32_t> out(static_cast<size_t>(count) + 1, -99);
        renderSineRoundedWith(kernel, kAmplitude8Bit, 1319, kRate, first, count,
                              out.data() + 1);
        EXPECT_EQ(out[0], -99) << "wrote before the range";
        for (int64_t j = 0; j < count; ++j) {
          EXPECT_EQ(out[j + 1], whole[first + j]) << first << "+" << j;
        }
      }
    }
    EXPECT_EQ(rendered(kAmplitude8Bit, 1319, kRate, 0, 1000, kernel), whole);
  }
}

TEST(FastSineTest, AnySplitOfARangeGivesTheSameBytes) {
  // Every remainder of a sixteen-byte loop, at offsets that are not
  // multiples of sixteen, into unaligned storage, with nothing written
  // around the range.
  const std::vector<int32_t> whole =
      rendered(kAmplitude8Bit, 1319, kRate, 0, 1000);
  for (SineKernel kernel : supportedKernels()) {
    SCOPED_TRACE(kernelName(kernel));
    for (int64_t first : {0, 1, 3, 8, 15, 17, 966}) {
      for (int64_t count = 0; count <= 34; ++count) {
        std::vector<uint8_t> out(static_cast<size_t>(count) + 2, 0x5A);
        renderSinePcm8With(kernel, kAmplitude8Bit, 1319, kRate, first, count,
                           out.data() + 1);
        EXPECT_EQ(out.front(), 0x5A) << "wrote before the range";
        EXPECT_EQ(out.back(), 0x5A) << "wrote past the range";
        for (int64_t j = 0; j < count; ++j) {
          EXPECT_EQ(out[j + 1], pcm8ByteOf(whole[first + j]))
              << first << "+" << j;
        }
      }
    }
  }
}

// A quarter second of 8-bit tone at every pitch from `low` to `high` Hz in
// steps of `step`.
std::vector<Sweep> pitchSweeps(int low, int high, int step) {
  std::vector<Sweep> sweeps;
  for (int g = low; g <= high; g += step) {
    sweeps.push_back({kAmplitude8Bit, double(g), kRate, 0, 11025});
  }
  return sweeps;
}

TEST(FastSineTest, EveryPitchUpToFourThousandHertzMatchesTheCLibrary) {
  expectSweepsMatch(pitchSweeps(1, 4000, 1));
}

TEST(FastSineTest, HighPitchesMatchTheCLibrary) {
  // Up to octave 48 of the highest note (about 25 kHz) and beyond.
  expectSweepsMatch(pitchSweeps(4001, 30000, 7));
}

TEST(FastSineTest, LongTonesWithPhasesPastTenMillionMatchTheCLibrary) {
  // Windows of long tones whose phases run from about 5e6 to 1.4e8 radians;
  // past 2^27 the fast sine gives way to the C library.
  std::vector<Sweep> sweeps;
  const auto at = [](double g, double phase) {
    return static_cast<int64_t>(phase * kRate / (2 * std::numbers::pi * g));
  };
  for (double g : {262.0, 440.0, 1047.0, 2093.0, 8372.0, 25116.0}) {
    for (double phase : {5e6, 1e7, 2e7, 1.34e8}) {
      sweeps.push_back({kAmplitude8Bit, g, kRate, at(g, phase), 1500000});
    }
  }
  // One tone played from its start until its phase passes 1e7.
  sweeps.push_back({kAmplitude8Bit, 25116, kRate, 0, at(25116, 1.05e7)});
  expectSweepsMatch(sweeps);
}

TEST(FastSineTest, SixteenBitAndOtherRatesMatchTheCLibrary) {
  std::vector<Sweep> sweeps;
  for (int32_t rate : {8000, 11025, 22050, 44100, 48000, 96000}) {
    for (double g : {1.0, 262.0, 523.0, 1109.0, 1976.0, 3951.0, 7902.0}) {
      sweeps.push_back({kAmplitude16Bit, g, rate, 0, 250000});
      sweeps.push_back({kAmplitude8Bit, g, rate, 3000000, 50000});
    }
  }
  expectSweepsMatch(sweeps);
}

TEST(FastSineTest, NearHalfWayValuesComeFromTheCLibrary) {
  // With the largest amplitude the guard band is wide, so many values take
  // the slow route; all must still agree, and negative pitches and
  // amplitudes mirror the tone.
  std::vector<Sweep> sweeps;
  for (double a : {kLargestAmplitude, -kLargestAmplitude, 1.0e6, -26.0, 127.0,
                   -127.0, 255.0, -255.0, 255.4, 256.0}) {
    for (double g : {440.0, -440.0, 12345.0}) {
      sweeps.push_back({a, g, kRate, 0, 200000});
    }
  }
  EXPECT_GT(expectSweepsMatch(sweeps).fallbacks, 0);
}

TEST(FastSineTest, FallbacksAreRareForRealTones) {
  // Not a timing: the share of values that need the C library shows that
  // the fast route is taken at all.
  std::vector<int32_t> out(441000);
  for (SineKernel kernel : supportedKernels()) {
    SCOPED_TRACE(kernelName(kernel));
    const int64_t fallbacks = renderSineRoundedWith(
        kernel, kAmplitude8Bit, 440, kRate, 0, 441000, out.data());
    EXPECT_LT(fallbacks, 10);
  }
  // The bytes may take a wider guard band, still one value in a thousand
  // at most.
  std::vector<uint8_t> bytes(441000);
  for (SineKernel kernel : supportedKernels()) {
    SCOPED_TRACE(kernelName(kernel));
    for (double g : {440.0, 1319.0, 3951.0}) {
      const int64_t fallbacks = renderSinePcm8With(
          kernel, kAmplitude8Bit, g, kRate, 0, 441000, bytes.data());
      std::printf("%s, %g Hz: %lld of 441000 bytes from the C library\n",
                  kernelName(kernel), g, static_cast<long long>(fallbacks));
      EXPECT_LT(fallbacks, 441);
    }
  }
}

TEST(FastSineTest, CallsOutsideTheFastRangeFollowTheScalarFormula) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double a;
    double g;
    int32_t rate;
  };
  const Case cases[] = {
      {kAmplitude8Bit, 440, 0},       // division by zero: NaN and infinity
      {kAmplitude8Bit, 440, -44100},  // a negative rate mirrors the phase
      {nan, 440, kRate},              // NaN amplitude gives 0
      {kAmplitude8Bit, inf, kRate},   // infinite pitch gives 0
      {kAmplitude8Bit, nan, kRate},
      {1e300, 440, kRate},              // saturates at the ends of int32_t
      {kAmplitude8Bit, 1.1e12, kRate},  // phases far past the fast range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "a=" << c.a << " g=" << c.g << " rate=" << c.rate);
    std::vector<int32_t> want(300);
    for (int64_t i = 0; i < 300; ++i) {
      want[i] = formulaSample(c.a, c.g, c.rate, i);
    }
    for (SineKernel kernel : supportedKernels()) {
      EXPECT_EQ(rendered(c.a, c.g, c.rate, 0, 300, kernel), want);
    }
    for (int64_t i = 0; i < 300; ++i) {
      ASSERT_EQ(referenceSineSample(c.a, c.g, c.rate, i), want[i]) << i;
    }
  }
  EXPECT_EQ(referenceSineSample(kAmplitude8Bit, 440, 0, 5), 0);
  EXPECT_EQ(referenceSineSample(nan, 440, kRate, 5), 0);
  EXPECT_EQ(referenceSineSample(1e300, 440, kRate, 5), 2147483647);
  EXPECT_EQ(referenceSineSample(-1e300, 440, kRate, 5), -2147483647 - 1);
}

TEST(FastSineTest, EightBitBytesAreTheValuesPlus128InTheirLowByte) {
  // Every remainder of an eight-value loop at unaligned starts; amplitudes
  // whose values wrap (the byte keeps the low 8 bits of v + 128); phases
  // past the fast range; NaN (0, byte 0x80).
  struct Case {
    double a;
    double g;
    int64_t first;
    int64_t count;
  };
  const Case cases[] = {
      {kAmplitude8Bit, 440, 0, 44100},
      {kAmplitude8Bit, 1319, 3, 17},
      {kAmplitude8Bit, 25116, 5, 9},
      {kAmplitude8Bit, -523, 1, 100003},
      {-26.0, 2093, 7, 1001},
      {1.0e6, 440, 0, 20000},
      {kLargestAmplitude, 262, 11, 5000},
      {kAmplitude8Bit, 8372, 500000000, 64},
      {127.0, 3951, 13, 40000},  // values that fill a byte, or wrap in it
      {-128.0, 440, 2, 40000},
      {200.0, 523, 1, 40000},
      {255.0, 3951, 13, 40000},  // full scale at 8 bits, and past it
      {-255.0, 440, 2, 40000},
      {255.4, 262, 0, 40000},
      {256.0, 262, 0, 40000},
      {kAmplitude8Bit, 523, 1801200000, 40000},  // a call across phase 2^27
      {kAmplitude8Bit, 440, 0, 0},
      {std::nan(""), 440, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "a=" << c.a << " g=" << c.g << " from "
                                    << c.first << ", " << c.count);
    std::vector<uint8_t> want(static_cast<size_t>(c.count));
    for (int64_t j = 0; j < c.count; ++j) {
      want[j] = static_cast<uint8_t>(
          static_cast<uint32_t>(formulaSample(c.a, c.g, kRate, c.first + j)) +
          128U);
    }
    for (SineKernel kernel : supportedKernels()) {
      SCOPED_TRACE(kernelName(kernel));
      std::vector<uint8_t> got(static_cast<size_t>(c.count) + 2, 0x5A);
      renderSinePcm8With(kernel, c.a, c.g, kRate, c.first, c.count,
                         got.data() + 1);
      EXPECT_EQ(got.front(), 0x5A) << "wrote before the range";
      EXPECT_EQ(got.back(), 0x5A) << "wrote past the range";
      EXPECT_EQ(std::vector<uint8_t>(got.begin() + 1, got.end() - 1), want);
    }
  }
}

TEST(FastSineTest, BestKernelIsSupported) {
  EXPECT_TRUE(sineKernelSupported(bestSineKernel()));
}

#if defined(__EMSCRIPTEN__)
TEST(FastSineTest, TheWebBuildTakesItsSimdKernel) {
  // The sines are most of a render's time there; without -msimd128 on the
  // kernel's file they would take three to five times as long.
  EXPECT_EQ(bestSineKernel(), SineKernel::kWasmSimd128);
}
#endif

}  // namespace
}  // namespace warblet
