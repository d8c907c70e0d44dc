// The fast paths against the general one: planning a tune and making its
// 8-bit data straight from the plan (whole, over threads, from any window,
// streamed in pieces, in the background while it is read, or into a ring
// while it is read) must give exactly the bytes that renderNotes() and
// buildWavImage() give, and find exactly the same wrong notes (as does the
// walk that only looks for them).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/waiting_work.h"
#include "synth/pcm8_render.h"
#include "synth/pcm8_ring.h"
#include "synth/wav_image.h"
#include "tests/fakes/fakes.h"
#include "tests/support/reference_synthesis.h"
#include "tests/support/wrong_token_log.h"
#include "tune/render_notes.h"
#include "tune/tempo_header.h"
#include "tune/tune_text.h"

namespace warblet {
namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kBits = 8;
constexpr float kVolume = 0.1F;

struct Tune {
  std::string name;
  Text noteText;
  int32_t tempo;
};

using Bytes = std::vector<uint8_t>;

struct Rendered {
  Bytes data;  // the image's sample data
  std::vector<LoggedWrongToken> wrong;
  int32_t wrongNotes;
};

Rendered throughSampleBuffer(const Tune& tune) {
  WrongTokenLog log;
  SampleBuffer buffer(1, 1);
  const int32_t wrong = renderNotes(buffer, {kVolume, kRate, kBits},
                                    tune.noteText, tune.tempo, log.sink());
  WavImage image;
  EXPECT_TRUE(buildWavImage(buffer, kRate, kBits, image));
  return {Bytes(image.begin() + kWavHeaderSize, image.end()), log.notes, wrong};
}

struct Planned {
  TonePlan plan{kRate, kBits};
  std::vector<LoggedWrongToken> wrong;
  int32_t wrongNotes = 0;
};

Planned planned(const Tune& tune) {
  WrongTokenLog log;
  Planned result;
  result.wrongNotes =
      planNotes(result.plan, kVolume, tune.noteText, tune.tempo, log.sink());
  result.wrong = log.notes;
  return result;
}

// The wrong notes alone, as the walk that plans nothing finds them.
Planned found(const Tune& tune) {
  WrongTokenLog log;
  Planned result;
  result.wrongNotes = findWrongTokens(tune.noteText, log.sink());
  result.wrong = log.notes;
  return result;
}

Bytes whole(const TonePlan& plan, int threads) {
  Bytes out(static_cast<size_t>(plan.frameCount()), 0x55);
  renderPcm8(plan, out.data(), threads);
  return out;
}

Bytes streamed(const TonePlan& plan, int threads) {
  Bytes out;
  EXPECT_TRUE(streamPcm8(plan, threads, [&](const uint8_t* data, size_t n) {
    EXPECT_LE(n, size_t(kPcm8PieceBytes));
    out.insert(out.end(), data, data + n);
    return true;
  }));
  return out;
}

// Made in the background while a reader takes each byte as soon as the
// count says it is written: what the reader took must be the final bytes
// (a count raised too early hands it the fill instead).
Bytes renderedAhead(const TonePlan& plan, int workers) {
  constexpr size_t kBase = 7;  // a header's bytes, counted first
  Bytes out(static_cast<size_t>(plan.frameCount()), 0x55);
  Bytes taken;
  WrittenExtent written;
  {
    Pcm8Rendering rendering(plan, out.data(), workers, written, kBase);
    // Before the workers start, the first piece alone is written (or the
    // whole, without workers).
    const size_t first = workers == 0
                             ? out.size()
                             : std::min(out.size(), size_t(kPcm8PieceBytes));
    EXPECT_EQ(written.written(), kBase + first);
    rendering.startWorkers();
    const size_t end = kBase + out.size();
    while (kBase + taken.size() < end) {
      const size_t ready =
          written.waitFor(kBase + taken.size() + 1, std::chrono::seconds(10));
      if (ready <= kBase + taken.size()) break;  // stalled: fails below
      taken.insert(taken.end(), out.begin() + taken.size(),
                   out.begin() + (ready - kBase));
    }
  }
  EXPECT_EQ(written.written(), kBase + out.size());
  EXPECT_EQ(taken, out) << "bytes taken before they were final";
  return taken;
}

// Made in the waits of a system without threads: the first piece at once,
// then a piece each time the waits run their work, each final when the
// count says so.
Bytes renderedInWaits(const TonePlan& plan) {
  constexpr size_t kBase = 7;
  Bytes out(static_cast<size_t>(plan.frameCount()), 0x55);
  Bytes taken;
  WrittenExtent written;
  serveWaitingWork(true);
  {
    Pcm8Rendering rendering(plan, out.data(), 0, written, kBase);
    serveWaitingWork(false);  // what was handed over stays
    size_t expected = std::min(out.size(), size_t(kPcm8PieceBytes));
    do {
      EXPECT_EQ(written.written(), kBase + expected);
      taken.insert(taken.end(), out.begin() + taken.size(),
                   out.begin() + (written.written() - kBase));
      expected = std::min(out.size(), expected + size_t(kPcm8PieceBytes));
    } while (runWaitingWork());
  }
  EXPECT_EQ(taken, out) << "bytes taken before they were final";
  return taken;
}

// Made into a ring while a reader takes each byte from where the count
// and the ring say it lies, letting go of it once taken, at times after a
// pause: the reader must get the final bytes, and the writer never more
// than the ring ahead of what was let go.
[[maybe_unused]] Bytes renderedThroughRing(const TonePlan& plan) {
  constexpr size_t kBase = 7;
  const uint8_t header[kBase] = {};
  const size_t frames = size_t(plan.frameCount());
  const size_t ringBytes = pcm8RingBytes(plan.frameCount());
  Bytes taken;
  WrittenExtent written;
  {
    Pcm8RingRendering ring(plan, written, kBase);
    EXPECT_EQ(written.written(),
              kBase + std::min(frames, size_t(kPcm8PieceBytes)));
    ring.startWorker();
    int round = 0;
    while (taken.size() < frames) {
      const size_t at = kBase + taken.size();
      const size_t ready = written.waitFor(at + 1, std::chrono::seconds(10));
      if (ready <= at) break;  // stalled: fails below
      EXPECT_LE(ready, written.letGoOf() + ringBytes)
          << "written over bytes the reader holds";
      if (++round % 3 == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      const size_t end = std::min(ready, at + 50000);
      for (size_t offset = at; offset < end;) {
        size_t together = 0;
        const uint8_t* from = written.locate(header, offset, together);
        const size_t part = std::min(together, end - offset);
        taken.insert(taken.end(), from, from + part);
        offset += part;
      }
      written.letGo(end);
    }
  }
  EXPECT_EQ(written.written(), kBase + frames);
  return taken;
}

// Every path against the SampleBuffer's bytes.
void expectSameBytes(const Tune& tune) {
  SCOPED_TRACE(tune.name);
  const Rendered reference = throughSampleBuffer(tune);
  const Planned fast = planned(tune);
  EXPECT_EQ(fast.plan.frameCount(), int64_t(reference.data.size()));
  EXPECT_EQ(fast.wrongNotes, reference.wrongNotes);
  EXPECT_EQ(fast.wrong, reference.wrong);
  const Planned alone = found(tune);
  EXPECT_EQ(alone.wrongNotes, reference.wrongNotes);
  EXPECT_EQ(alone.wrong, reference.wrong);
  EXPECT_EQ(whole(fast.plan, 1), reference.data) << "serial";
  for (int threads : {2, 3, 8}) {
    EXPECT_EQ(whole(fast.plan, threads), reference.data)
        << threads << " threads";
  }
  for (int threads : {1, 2, 5}) {
    EXPECT_EQ(streamed(fast.plan, threads), reference.data)
        << "streamed on " << threads;
  }
  for (int workers : {0, 1, 3}) {
    EXPECT_EQ(renderedAhead(fast.plan, workers), reference.data)
        << "rendered ahead by " << workers << " workers";
  }
  EXPECT_EQ(renderedInWaits(fast.plan), reference.data) << "in the waits";
#if !defined(__EMSCRIPTEN__)
  // The web build has no threads, and the browser's player makes no ring.
  EXPECT_EQ(renderedThroughRing(fast.plan), reference.data) << "in a ring";
#endif
}

Tune tuneOf(std::string name, const char* noteText, int32_t tempo) {
  return {std::move(name), textFromUtf8(noteText), tempo};
}

TEST(RenderPathsTest, TheEdgesOfTheNoteWalk) {
  const Tune tunes[] = {
      tuneOf("empty", "", 156),
      tuneOf("one note", "4A", 156),
      tuneOf("worked example", "4A 8X 16-", 156),
      tuneOf("ends in a wrong note", "4C2 8D2 4H", 120),
      tuneOf("ends in a zero-length note after a tone", "4A 64A", 156),
      tuneOf("zero-length notes between tones", "8C 49.A 64B 8D", 156),
      tuneOf("only rests", "4- 8- 16-", 156),
      tuneOf("octave 0 and a rest between tones", "8C0 8E 4- 8G", 156),
      tuneOf("mirrored and huge octaves", "8A-1 8C2147483647 8E4294967295",
             156),
      tuneOf("wrong notes only", "C 0C 4H 4Bb", 125),
      tuneOf("tempo 0", "4A 8X", 0),
      tuneOf("every note 0 ms", "1A 2B 4C", 240001),
      tuneOf("rest of 0 ms", "4A X 4B", 1876),
      tuneOf("sharps and dots", "4.#C3 8.#D 16.#F4 32#G 2#A 1#B 4#E", 140),
  };
  for (const Tune& tune : tunes) expectSameBytes(tune);
}

// The bundled example tunes, read as the player reads them.
TEST(RenderPathsTest, TheExampleTunes) {
  for (const char* name :
       {"drift", "little-march", "morning-bell", "ode-to-joy"}) {
    const std::string path =
        std::string(WARBLET_SOURCE_DIR) + "/examples/" + name + ".txt";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    const Text text = normaliseTuneText(decodeTuneBytes(
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    FakeRandom random;
    random.values = {180};
    const TempoHeader header = parseTempoHeader(text, random);
    expectSameBytes({name, header.noteText, header.tempo});
  }
}

// A token of every kind the walk meets, drawn at random.
std::string randomToken(std::mt19937& random) {
  static const char* const kNames[] = {"C", "#C", "D", "#D", "E", "#E",
                                       "F", "#F", "G", "#G", "A", "#A",
                                       "B", "#B", "-", "H",  "X", "Bb"};
  static const char* const kLengths[] = {"1",  "2",  "4",  "8", "16",
                                         "32", "64", "49", "0", ""};
  static const char* const kOctaves[] = {"",  "",  "",   "1", "2",       "3",
                                         "4", "0", "-1", "7", "99999999"};
  std::string token = kLengths[random() % std::size(kLengths)];
  if (random() % 5 == 0) token += '.';
  token += kNames[random() % std::size(kNames)];
  token += kOctaves[random() % std::size(kOctaves)];
  return token;
}

TEST(RenderPathsTest, RandomTunes) {
  std::mt19937 random(14);
  const int32_t kTempos[] = {0, 60, 125, 156, 200, 240, 999, 1875, 1876};
  for (int round = 0; round < 40; ++round) {
    // Every fourth tune long enough for several pieces of a stream.
    const bool longTune = round % 4 == 0;
    std::string text;
    const int tokens = 1 + int(random() % (longTune ? 200 : 30));
    for (int i = 0; i < tokens; ++i) {
      if (i > 0) text += ' ';
      text += randomToken(random);
    }
    const int32_t tempo =
        longTune ? 156 : kTempos[random() % std::size(kTempos)];
    expectSameBytes(
        {"random " + std::to_string(round) + ": " + text.substr(0, 60),
         textFromUtf8(text), tempo});
  }
}

// Any window of frames on its own gives the same bytes as the whole.
TEST(RenderPathsTest, WindowsMatchTheWhole) {
  const Tune tune = tuneOf("windows", "8A 8X 64C 4.#D3 16- 8G0 4B2 64A", 156);
  const Planned fast = planned(tune);
  const Bytes all = whole(fast.plan, 1);
  std::mt19937 random(3);
  for (int i = 0; i < 300; ++i) {
    const int64_t first = int64_t(random() % all.size());
    const int64_t count = int64_t(random() % (all.size() - size_t(first) + 1));
    Bytes window(size_t(count) + 1, 0x55);
    renderPcm8Frames(fast.plan, first, count, window.data());
    EXPECT_EQ(window.back(), 0x55) << "wrote past the window";
    window.pop_back();
    EXPECT_EQ(window, Bytes(all.begin() + first, all.begin() + first + count))
        << first << " + " << count;
  }
}

// A rendering that goes before the waits have made its image withdraws
// what is left: nothing more is written, and the waits have no work.
TEST(RenderPathsTest, WhatTheWaitsHaveNotMadeIsWithdrawnUnmade) {
  const Planned fast = planned(tuneOf("long", "1A 1B 1C 1D 1E 1F 1G", 60));
  ASSERT_GT(fast.plan.frameCount(), 5 * kPcm8PieceBytes);
  Bytes out(size_t(fast.plan.frameCount()), 0x55);
  WrittenExtent written;
  serveWaitingWork(true);
  {
    Pcm8Rendering rendering(fast.plan, out.data(), 0, written, 0);
    EXPECT_TRUE(runWaitingWork());
    EXPECT_EQ(written.written(), size_t(2 * kPcm8PieceBytes));
  }
  serveWaitingWork(false);
  EXPECT_FALSE(runWaitingWork());
  EXPECT_EQ(written.written(), size_t(2 * kPcm8PieceBytes));
  EXPECT_TRUE(std::all_of(out.begin() + 2 * kPcm8PieceBytes, out.end(),
                          [](uint8_t b) { return b == 0x55; }));
}

// A sink that refuses a piece stops the stream there.
TEST(RenderPathsTest, AStreamStopsAtTheFirstRefusedPiece) {
  const Tune tune = tuneOf("long", "1A 1B 1C 1D 1E 1F 1G", 60);
  const Planned fast = planned(tune);
  ASSERT_GT(fast.plan.frameCount(), 5 * kPcm8PieceBytes);
  for (int threads : {1, 4}) {
    int pieces = 0;
    EXPECT_FALSE(streamPcm8(fast.plan, threads, [&](const uint8_t*, size_t) {
      return ++pieces < 3;
    }));
    EXPECT_EQ(pieces, 3) << threads << " threads";
  }
}

// Each thread gets at least 2^18 frames (6 seconds of sound), so a tune
// under 12 seconds stays on one thread; a longer one gets one thread per
// 2^18 frames, one per core at most.
TEST(RenderPathsTest, ShortTunesStayOnOneThread) {
  constexpr int64_t kThreadFrames = int64_t{1} << 18;
  const struct {
    int64_t frames;
    int64_t cores;
    int threads;
  } cases[] = {
      {0, 15, 1},
      {1, 15, 1},
      {int64_t{44100} * 5, 15, 1},
      {2 * kThreadFrames - 1, 15, 1},  // 11.9 s
      {2 * kThreadFrames, 15, 2},
      {7 * kThreadFrames + kThreadFrames / 2, 15, 7},
      {int64_t{44100} * 1200, 15, 15},  // 20 minutes
      {int64_t{44100} * 1200, 4, 4},
      {int64_t{44100} * 1200, 1, 1},
      {int64_t{44100} * 1200, 0, 1},  // the core count is unknown
      {2 * kThreadFrames, 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pcm8RenderThreads(c.frames, c.cores), c.threads)
        << c.frames << " frames on " << c.cores << " cores";
  }
  const int64_t cores = std::thread::hardware_concurrency();
  EXPECT_EQ(pcm8RenderThreads(int64_t{44100} * 1200),
            pcm8RenderThreads(int64_t{44100} * 1200, cores));
}

// A ring's writer stops where the reader has not let go, goes on by what
// it lets go of, and a ring dropped while the reader holds it full ends
// its writer there.
TEST(RenderPathsTest, ARingsWriterWaitsForTheReader) {
#if defined(__EMSCRIPTEN__)
  GTEST_SKIP() << "the web build has no threads, and its player no ring";
#endif
  const Planned fast = planned(tuneOf("long", "1A 1B 1C 1D 1E 1F 1G", 60));
  const size_t ringBytes = pcm8RingBytes(fast.plan.frameCount());
  ASSERT_EQ(ringBytes, size_t(kPcm8RingPieces * kPcm8PieceBytes));
  ASSERT_GT(fast.plan.frameCount(), 2 * int64_t(ringBytes));
  constexpr size_t kBase = 44;
  WrittenExtent written;
  {
    Pcm8RingRendering ring(fast.plan, written, kBase);
    ring.startWorker();
    EXPECT_EQ(written.waitFor(kBase + ringBytes, std::chrono::seconds(10)),
              kBase + ringBytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(written.written(), kBase + ringBytes) << "wrote over the ring";
    written.letGo(kBase + kPcm8PieceBytes - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(written.written(), kBase + ringBytes) << "a piece not let go";
    written.letGo(kBase + kPcm8PieceBytes);
    EXPECT_EQ(written.waitFor(kBase + ringBytes + kPcm8PieceBytes,
                              std::chrono::seconds(10)),
              kBase + ringBytes + kPcm8PieceBytes);
  }
  EXPECT_EQ(written.written(), kBase + ringBytes + kPcm8PieceBytes);
}

// A short plan's ring is no bigger than its bytes, in whole pieces.
TEST(RenderPathsTest, ARingIsNoBiggerThanItsPlan) {
  EXPECT_EQ(pcm8RingBytes(1), size_t(kPcm8PieceBytes));
  EXPECT_EQ(pcm8RingBytes(kPcm8PieceBytes), size_t(kPcm8PieceBytes));
  EXPECT_EQ(pcm8RingBytes(kPcm8PieceBytes + 1), size_t(2 * kPcm8PieceBytes));
  EXPECT_EQ(pcm8RingBytes(int64_t(1) << 31),
            size_t(kPcm8RingPieces * kPcm8PieceBytes));
}

}  // namespace
}  // namespace warblet
