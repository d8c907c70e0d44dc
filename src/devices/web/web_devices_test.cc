// The web devices that need no page: the file system over held bytes, the
// random source on crypto.getRandomValues and the clock's skipped waits
// (node has both performance.now() and crypto). The console and the audio
// output hand everything to the page and are tested there (tests/web/).
#include "devices/web/web_devices.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/waiting_work.h"
#include "synth/pcm8_render.h"
#include "synth/tone.h"
#include "synth/tone_plan.h"

namespace warblet {
namespace {

std::string readAll(TuneFile& file) {
  std::string bytes;
  uint8_t buffer[3];
  while (true) {
    const DeviceResult<size_t> count = file.read(buffer, sizeof buffer);
    if (!count || *count == 0) return bytes;
    bytes.append(reinterpret_cast<const char*>(buffer), *count);
  }
}

TEST(WebFileSystem, HoldsTheGivenBytesUnderTheirName) {
  WebFileSystem files;
  files.putFile("tune.txt", std::string("\xFF\xFE"
                                        "4\0C",
                                        5));
  ASSERT_TRUE(files.fileSize("tune.txt"));
  EXPECT_EQ(*files.fileSize("tune.txt"), 5);
  EXPECT_EQ(files.fileSize("other.txt").status().kind(),
            DeviceFailure::kNotFound);
  DeviceResult<std::unique_ptr<TuneFile>> opened =
      files.openExclusive("tune.txt");
  ASSERT_TRUE(opened);
  TuneFile& file = **opened;
  EXPECT_EQ(file.length(), 5);
  EXPECT_EQ(readAll(file), std::string("\xFF\xFE"
                                       "4\0C",
                                       5));
  EXPECT_EQ(file.identity(), files.identityOf("tune.txt"));
  const DeviceResult<std::unique_ptr<TuneFile>> missing =
      files.openForReading("missing.txt");
  EXPECT_EQ(missing.status().kind(), DeviceFailure::kNotFound);
  EXPECT_EQ(missing.status().reason(), "No such file or directory");
}

TEST(WebFileSystem, AnEmptyFileHasSizeZero) {
  WebFileSystem files;
  files.putFile("empty.txt", "");
  ASSERT_TRUE(files.fileSize("empty.txt"));
  EXPECT_EQ(*files.fileSize("empty.txt"), 0);
}

TEST(WebFileSystem, AReplacementAppearsWholeOnlyOnCommit) {
  WebFileSystem files;
  files.putFile("out.wav", "old");
  DeviceResult<std::unique_ptr<ReplacementFile>> begun =
      files.beginReplacement("out.wav");
  ASSERT_TRUE(begun);
  std::unique_ptr<ReplacementFile> out = std::move(*begun);
  const uint8_t bytes[] = {'n', 'e', 'w'};
  EXPECT_TRUE(out->write(bytes, 2));
  EXPECT_EQ(*files.file("out.wav"), "old");
  EXPECT_TRUE(out->write(bytes + 2, 1));
  EXPECT_TRUE(out->commit());
  EXPECT_EQ(*files.file("out.wav"), "new");
  EXPECT_EQ(out->write(bytes, 1).kind(), DeviceFailure::kClosed);
  EXPECT_FALSE(out->commit());
  // Each name keeps its own identity, and a replaced file its own.
  files.putFile("tune.txt", "4C");
  EXPECT_NE(files.identityOf("tune.txt"), files.identityOf("out.wav"));
  EXPECT_EQ(files.beginReplacement("").status().reason(),
            "No such file or directory");
}

TEST(WebFileSystem, ASizeHintMakesRoomOnceAndChangesNoBytes) {
  const std::string piece(300000, 'p');
  const auto written = [&](std::optional<uint64_t> hint) {
    WebFileSystem files;
    std::unique_ptr<ReplacementFile> out =
        std::move(*files.beginReplacement("out.wav"));
    if (hint) out->expectSize(*hint);
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(out->write(reinterpret_cast<const uint8_t*>(piece.data()),
                             piece.size()));
    }
    EXPECT_TRUE(out->commit());
    return *files.takeFile("out.wav");
  };
  const std::string unhinted = written(std::nullopt);
  EXPECT_EQ(unhinted, piece + piece + piece);
  // Grown piece by piece, the string doubled past what it holds; with the
  // size said, it was made once at that size.
  const std::string hinted = written(900000);
  EXPECT_EQ(hinted, unhinted);
  EXPECT_LT(hinted.capacity(), unhinted.capacity());
  EXPECT_LT(hinted.capacity(), size_t{900000 + 4096});
  // A hint too small, or too large to be had, changes nothing either.
  EXPECT_EQ(written(1000), unhinted);
  EXPECT_EQ(written(UINT64_MAX), unhinted);
  EXPECT_EQ(written(uint64_t{3} << 30), unhinted);  // past the 2 GiB heap
}

TEST(WebFileSystem, ATakenFileIsMovedOutAndGone) {
  WebFileSystem files;
  files.putFile("out.wav", std::string(1 << 20, 'x'));
  const char* held = files.file("out.wav")->data();
  std::optional<std::string> taken = files.takeFile("out.wav");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->size(), size_t{1} << 20);
  EXPECT_EQ(taken->data(), held) << "the bytes were copied";
  EXPECT_EQ(files.file("out.wav"), nullptr);
  EXPECT_FALSE(files.fileSize("out.wav"));
  EXPECT_EQ(files.takeFile("out.wav"), std::nullopt);
}

TEST(WebRandom, DrawsEveryNumberOfTheRangeAndNothingOutside) {
  std::unique_ptr<RandomSource> random = makeWebRandom();
  std::set<int32_t> seen;
  for (int i = 0; i < 4000; ++i) {
    const int32_t value = random->uniformInt(125, 240);
    ASSERT_GE(value, 125);
    ASSERT_LE(value, 240);
    seen.insert(value);
  }
  EXPECT_EQ(seen.size(), 116U);
  EXPECT_EQ(random->uniformInt(7, 7), 7);
  // The whole 32-bit range has no word to draw again.
  std::set<int32_t> wide;
  for (int i = 0; i < 64; ++i)
    wide.insert(random->uniformInt(INT32_MIN, INT32_MAX));
  EXPECT_GT(wide.size(), 60U);
}

TEST(WebClock, ASkippedWaitCountsAsPassed) {
  std::unique_ptr<Clock> clock = makeWebClock();
  skipWebWaits(true);
  const uint32_t start = clock->readClockMs();
  clock->sleepMs(5000);
  const uint32_t passed = clock->readClockMs() - start;
  EXPECT_GE(passed, 5000U);
  EXPECT_LT(passed, 5100U);
  clock->sleepMs(0);
  clock->sleepMs(-5);
  EXPECT_LT(static_cast<uint32_t>(clock->readClockMs() - start), 5200U);
  skipWebWaits(false);
}

// Without threads the background render goes to the waits: the first
// piece at once, and a piece each round of their work, so that
// the sound starts with the first piece while the rest is made. Where the
// waits are not served (a run that never waits) the caller makes it whole.
TEST(WebBuild, NoThreadStartsAndTheBackgroundRenderGoesToTheWaits) {
  EXPECT_THROW(std::thread([] {}), std::system_error);
  TonePlan plan(44100, 8);
  for (int i = 0; i < 400; ++i) {
    ASSERT_TRUE(planTone(plan, 0.1F, 250, u"#F", 2));
  }
  ASSERT_GT(plan.frameCount(), 3 * kPcm8PieceBytes);
  std::vector<uint8_t> expected(static_cast<size_t>(plan.frameCount()));
  renderPcm8(plan, expected.data(), pcm8RenderThreads(plan.frameCount()));
  for (const int workers : {0, 2}) {  // 2: asked for, but none can start
    for (const bool served : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << workers << " workers, waits served " << served);
      std::vector<uint8_t> image(expected.size());
      WrittenExtent written;
      serveWaitingWork(served);
      {
        Pcm8Rendering rendering(plan, image.data(), workers, written, 0);
        rendering.startWorkers();
        if (served) {
          EXPECT_EQ(written.written(), size_t(kPcm8PieceBytes));
          // A round of the waits' work, as the clock's sleep runs it
          // between its yields (this program has no Asyncify to yield).
          EXPECT_TRUE(runWaitingWork());
          EXPECT_EQ(written.written(), size_t(2 * kPcm8PieceBytes));
          while (runWaitingWork()) {
          }
        }
        EXPECT_EQ(written.written(), image.size());
      }
      serveWaitingWork(false);
      EXPECT_EQ(image, expected);
    }
  }
}

}  // namespace
}  // namespace warblet
