// Throughput of every stage, each at two sizes (N and 2N) so that the
// growth with the input shows. Beside rendering stand the cost floor (the
// bare std::sin calls the exact formula needs), the plain scalar formula and
// the sine kernels on the same tones.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "bench_tune.h"
#include "platform/text.h"
#include "synth/fast_sine.h"
#include "synth/pcm8_render.h"
#include "synth/tone.h"
#include "synth/tone_plan.h"
#include "synth/wav_image.h"
#include "synth/zeroed_block.h"
#include "tests/support/reference_synthesis.h"
#include "tune/note_token.h"
#include "tune/render_notes.h"
#include "tune/tune_text.h"

namespace warblet::bench {
namespace {

constexpr int32_t kRate = kTuneSound.sampleRate;
constexpr int32_t kBits = kTuneSound.bitsPerSample;
constexpr int32_t kTempo = 156;
constexpr float kVolume = kTuneSound.volume;

// Large blocks always come fresh from the system, as they do in a program
// that runs once: without this, the C library's adaptive threshold serves
// some repetitions from memory already touched and others not, and the
// figures of the stages that allocate wander by half.
const bool kFreshLargeBlocks = mallopt(M_MMAP_THRESHOLD, 1 << 20) == 1;

std::vector<Text> tokensOf(const Text& text) {
  std::vector<Text> tokens;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u' ', start);
    if (end == Text::npos) {
      end = text.size();
    }
    tokens.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return tokens;
}

// One sounding tone of a tune: what the sine formula needs.
struct ToneArgs {
  double pitch;
  int64_t frames;  // k: values i = 1 .. k need a sine (i = 0 is 0)
};

std::vector<ToneArgs> tonesOf(const Text& noteText) {
  std::vector<ToneArgs> tones;
  for (const Text& token : tokensOf(noteText)) {
    const std::optional<NoteSpec> note = parseNoteToken(token);
    if (!note) {
      continue;
    }
    const std::optional<float> base =
        NoteFrequencyTable::lookup(note->noteName);
    if (!base || *base == 0.0F) {
      continue;
    }
    const int64_t k =
        toneFrameCount(kRate, noteLengthMs(note->durationUnits, kTempo));
    tones.push_back({tonePitch(*base, note->octave), k});
  }
  return tones;
}

int64_t sineCalls(const std::vector<ToneArgs>& tones) {
  int64_t calls = 0;
  for (const ToneArgs& tone : tones) {
    calls += tone.frames;
  }
  return calls;
}

void BM_Normalise(benchmark::State& state) {
  const Text file = textFromAscii(shortTokenFile(state.range(0) << 20));
  while (state.KeepRunning()) {
    state.PauseTiming();
    Text input = file;
    state.ResumeTiming();
    benchmark::DoNotOptimize(normaliseTuneText(std::move(input)));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(file.size()));
  state.SetLabel(std::to_string(state.range(0)) + " MiB of short tokens");
}
BENCHMARK(BM_Normalise)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_DecodeAndNormalise(benchmark::State& state) {
  const std::string file = shortTokenFile(state.range(0) << 20);
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  while (state.KeepRunning()) {
    benchmark::DoNotOptimize(
        normaliseTuneText(decodeTuneBytes(bytes, file.size())));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_DecodeAndNormalise)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_ParseTokens(benchmark::State& state) {
  const std::vector<Text> tokens = tokensOf(
      textFromAscii(tuneOfMinutes(static_cast<double>(state.range(0)))));
  while (state.KeepRunning()) {
    for (const Text& token : tokens) {
      benchmark::DoNotOptimize(parseNoteToken(token));
    }
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<int64_t>(tokens.size()));
  state.SetLabel(std::to_string(tokens.size()) + " tokens");
}
BENCHMARK(BM_ParseTokens)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

// The whole note walk as warblet-wav runs it: count, reserve, render.
void BM_RenderNotes(benchmark::State& state) {
  const Text noteText =
      textFromAscii(tuneOfMinutes(static_cast<double>(state.range(0))));
  int64_t frames = 0;
  while (state.KeepRunning()) {
    SampleBuffer buffer(1, 1);
    buffer.reserveFrames(countTuneFrames(noteText, kTempo, kRate));
    renderNotes(buffer, kTuneSound, noteText, kTempo);
    frames = buffer.frameCount();
    benchmark::DoNotOptimize(buffer.channelData(0));
  }
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_RenderNotes)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

// The player's and warblet-wav's path: count, plan, and the 8-bit data
// made straight into fresh memory, on 1 thread or on up to the given number
// (0: as many as the tune is worth).
void BM_RenderPcm8(benchmark::State& state) {
  const Text noteText =
      textFromAscii(tuneOfMinutes(static_cast<double>(state.range(0))));
  int64_t frames = 0;
  int threads = 0;
  while (state.KeepRunning()) {
    frames = countTuneFrames(noteText, kTempo, kRate);
    TonePlan plan(kRate, kBits);
    planNotes(plan, kVolume, noteText, kTempo);
    ZeroedBlock data(static_cast<size_t>(frames));
    threads = state.range(1) == 0 ? pcm8RenderThreads(frames)
                                  : static_cast<int>(state.range(1));
    renderPcm8(plan, static_cast<uint8_t*>(data.data()), threads);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetItemsProcessed(state.iterations() * frames);
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["threads"] = threads;
}
BENCHMARK(BM_RenderPcm8)
    ->Args({5, 1})
    ->Args({10, 1})
    ->Args({20, 1})
    ->Args({20, 4})
    ->Args({5, 0})
    ->Args({10, 0})
    ->Args({20, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The cost floor: the same std::sin calls on the same arguments, nothing
// else.
void BM_BareSinLoop(benchmark::State& state) {
  const std::vector<ToneArgs> tones = tonesOf(
      textFromAscii(tuneOfMinutes(static_cast<double>(state.range(0)))));
  while (state.KeepRunning()) {
    double sum = 0;
    for (const ToneArgs& tone : tones) {
      const double step = tone.pitch * static_cast<double>(kTwoPi);
      for (int64_t i = 1; i <= tone.frames; ++i) {
        sum += std::sin((step * static_cast<double>(i)) / kRate);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * sineCalls(tones));
}
BENCHMARK(BM_BareSinLoop)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

// The plain scalar formula, rounded and stored: what a straightforward
// tone loop costs.
void BM_ScalarFormula(benchmark::State& state) {
  const std::vector<ToneArgs> tones = tonesOf(
      textFromAscii(tuneOfMinutes(static_cast<double>(state.range(0)))));
  std::vector<int32_t> out(static_cast<size_t>(sineCalls(tones)));
  const double a = toneAmplitude(kVolume, kBits);
  while (state.KeepRunning()) {
    int32_t* next = out.data();
    for (const ToneArgs& tone : tones) {
      const double step = tone.pitch * static_cast<double>(kTwoPi);
      for (int64_t i = 1; i <= tone.frames; ++i) {
        *next++ = static_cast<int32_t>(std::nearbyint(
            a * std::sin((step * static_cast<double>(i)) / kRate)));
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * sineCalls(tones));
}
BENCHMARK(BM_ScalarFormula)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

// The exact rounded sine kernels alone on the same tones.
void BM_SineKernel(benchmark::State& state, SineKernel kernel) {
  if (!sineKernelSupported(kernel)) {
    state.SkipWithError("kernel not supported on this processor");
    return;
  }
  const std::vector<ToneArgs> tones = tonesOf(
      textFromAscii(tuneOfMinutes(static_cast<double>(state.range(0)))));
  std::vector<int32_t> out(static_cast<size_t>(sineCalls(tones)));
  const double a = toneAmplitude(kVolume, kBits);
  int64_t fallbacks = 0;
  while (state.KeepRunning()) {
    int32_t* next = out.data();
    fallbacks = 0;
    for (const ToneArgs& tone : tones) {
      fallbacks += renderSineRoundedWith(kernel, a, tone.pitch, kRate, 1,
                                         tone.frames, next);
      next += tone.frames;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * sineCalls(tones));
  state.counters["fallbacks"] = static_cast<double>(fallbacks);
}
BENCHMARK_CAPTURE(BM_SineKernel, portable, SineKernel::kPortable)
    ->Arg(5)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SineKernel, avx2_fma, SineKernel::kAvx2Fma)
    ->Arg(5)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond);

void BM_BuildWavImage(benchmark::State& state) {
  const Text noteText =
      textFromAscii(tuneOfMinutes(static_cast<double>(state.range(0))));
  SampleBuffer buffer(1, 1);
  renderNotes(buffer, kTuneSound, noteText, kTempo);
  int64_t bytes = 0;
  while (state.KeepRunning()) {
    WavImage image(1, 0);
    buildWavImage(buffer, kRate, kBits, image);
    bytes = static_cast<int64_t>(image.size());
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["frames"] = static_cast<double>(buffer.frameCount());
}
BENCHMARK(BM_BuildWavImage)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace warblet::bench
