// Recording fakes of every device, so that a whole run can be driven and
// checked without a terminal, a disk or a sound card.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "front/player.h"
#include "platform/audio_front.h"
#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/random_source.h"

namespace warblet {

// One write to the console: its text, whether it ended the line, and the
// attribute (background * 16 + foreground) in force when it was written.
struct ConsoleItem {
  Text text;
  bool lineEnd = false;
  int32_t attribute = -1;
  bool operator==(const ConsoleItem& other) const = default;
};

// Each item keeps the attribute it was written in; -1 while none is set.
class FakeConsole : public ItemConsole {
 public:
  FakeConsole() : ItemConsole(-1) {}

  void createStatusConsole(TextView title) override {
    titles.emplace_back(title);
    itemsBeforeCreate.push_back(items.size());
  }

  // The screen as plain text, one string per line ("\n" ends a line).
  std::string screen() const;

  std::vector<Text> titles;
  std::vector<size_t> itemsBeforeCreate;  // items written before each create
  std::vector<ConsoleItem> items;

 private:
  void writeItem(TextView text, bool lineEnd) override {
    items.push_back({Text(text), lineEnd, attribute()});
  }
};

// The fakes keep paths as UTF-8 strings: the bytes themselves on POSIX, the
// UTF-16 units encoded as UTF-8 on Windows.
inline constexpr bool kFakePathsAreBytes =
    std::is_same_v<NativePath::value_type, char>;
std::string fakePathKey(const NativePath& path);
NativePath fakeNativePath(const std::string& path);

// Files as byte strings by path. Symbolic links are `links` (name to the
// path they name), followed everywhere. A replacement changes `files` only
// when it is committed; until then and when it is abandoned the files are
// as they were. An exclusive open holds its file until the open file is
// closed or destroyed: another exclusive open of it fails meanwhile, as one
// of a `locked` file always does.
class FakeFileSystem : public FileSystem {
 public:
  DeviceResult<int64_t> fileSize(const NativePath& path) override;
  DeviceResult<std::unique_ptr<TuneFile>> openExclusive(
      const NativePath& path) override;
  DeviceResult<std::unique_ptr<TuneFile>> openForReading(
      const NativePath& path) override;
  std::optional<FileIdentity> identityOf(const NativePath& path) override;
  std::optional<FileIdentity> standardOutputIdentity() override {
    return standardOutputIs;
  }
  std::optional<FileIdentity> standardInputIdentity() override {
    return standardInputIs;
  }
  bool standardOutputIsTerminal() override { return standardOutputIsATerminal; }
  DeviceResult<std::unique_ptr<ReplacementFile>> beginReplacement(
      const NativePath& path) override;
  DeviceResult<std::unique_ptr<ReplacementFile>> beginStandardOutput() override;
  // All of `standardInput`, and then the failure when `standardInputFails`.
  DeviceStatus readStandardInput(std::string& bytes) override;

  void addFile(const std::string& path, const std::string& bytes) {
    files[path] = bytes;
  }
  // The path that `path` stands for once links are followed.
  std::string resolve(const std::string& path) const;
  // The identity every name of the file at `path` has.
  static FileIdentity identityOfPath(const std::string& resolvedPath);

  std::map<std::string, std::string> files;
  std::map<std::string, std::string> links;
  std::set<std::string> directories;
  std::set<std::string> locked;               // exclusive opens of these fail
  std::set<std::string> unreadable;           // every open of these fails
  std::map<std::string, size_t> readErrorAt;  // reads from this offset fail
  std::set<std::string> unwritable;           // replacing these fails at once
  size_t writeLimit = SIZE_MAX;  // a replacement's bytes past this fail
  bool standardOutputFails = false;
  bool standardOutputIsATerminal = false;
  std::optional<FileIdentity> standardOutputIs;
  // The identity of a file redirected to standard input.
  std::optional<FileIdentity> standardInputIs;
  std::vector<std::string> sized;             // every size question asked
  std::vector<std::string> opened;            // every exclusive open attempted
  std::vector<std::string> openedForReading;  // every shared open attempted
  std::vector<std::string> replaced;          // every committed replacement
  int abandoned = 0;                          // replacements never committed
  std::string standardOutput;
  std::string standardInput;
  bool standardInputFails = false;

 private:
  DeviceResult<std::unique_ptr<TuneFile>> openForReadingUnrecorded(
      const std::string& path, bool exclusive);

  // The files an exclusive open holds; shared with the open files, which
  // may outlive the file system.
  std::shared_ptr<std::set<std::string>> held_ =
      std::make_shared<std::set<std::string>>();
};

// Time moves only when the code sleeps (plus `tickPerRead` on each reading).
class FakeClock : public Clock {
 public:
  uint32_t readClockMs() override {
    ++reads;
    now += tickPerRead;
    return now;
  }
  // Like the real clocks, a sleep of 0 or less leaves the time as it is.
  void sleepMs(int64_t ms) override {
    sleeps.push_back(ms);
    if (ms > 0) now += static_cast<uint32_t>(ms);
  }

  uint32_t now = 0;
  uint32_t tickPerRead = 0;
  int reads = 0;
  std::vector<int64_t> sleeps;
};

// Hands out `values` in order, then `low` for ever.
class FakeRandom : public RandomSource {
 public:
  int32_t uniformInt(int32_t low, int32_t high) override {
    requests.emplace_back(low, high);
    if (next < values.size()) return values[next++];
    return low;
  }

  std::vector<int32_t> values;
  size_t next = 0;
  std::vector<std::pair<int32_t, int32_t>> requests;
};

class FakeAudioOutput : public AudioOutput {
 public:
  DeviceStatus initAudioOutput() override {
    calls.push_back("init");
    if (initSucceeds) return {};
    return DeviceStatus::failure(DeviceFailure::kUnavailable, "no device");
  }
  // Records the sound, once it is written whole (taken from wherever its
  // writer keeps it: WrittenExtent::locate()), as the WAV image of its
  // format and samples.
  DeviceResult<SoundHandle> loadSound(const SoundFormat& format,
                                      const uint8_t* samples, size_t bytes,
                                      const WrittenExtent* written) override;
  // Records the image as it is.
  DeviceResult<SoundHandle> loadWavSound(const uint8_t* image,
                                         size_t size) override;
  void startSound(SoundHandle sound) override {
    calls.push_back("start " + std::to_string(sound));
  }
  int64_t soundDurationMs(SoundHandle sound) override;
  // The answers of `progress` in turn, the last one again and again (an
  // ended sound when there are none); not recorded in `calls`.
  SoundProgress soundProgress(SoundHandle sound) override;
  void releaseSound(SoundHandle sound) override {
    calls.push_back("release " + std::to_string(sound));
  }
  void closeAudioOutput() override { calls.push_back("close"); }

  bool initSucceeds = true;
  bool loadSucceeds = true;
  std::vector<std::string> calls;
  std::vector<std::vector<uint8_t>> loadedImages;
  int64_t durationMs = 0;  // what soundDurationMs answers
  std::vector<SoundProgress> progress;
  size_t progressAsked = 0;
  // Called at each soundProgress(), before it answers (null: nothing).
  std::function<void()> onProgress;
};

// An audio backend that plays nothing and records what the front asks of it,
// for the front's tests: makeAudioFront({fakeAudioBackend(record)}, format).
// The record outlives the backend.
struct AudioBackendRecord {
  std::vector<std::string>
      calls;  // "open", "make", "start N", "free N", "close"
  std::vector<SoundFormat> likely;  // as each backend was made with it
  std::atomic<int> interrupts{0};
  std::vector<PcmSound> sounds;  // as each was handed to makeSound
  DeviceStatus openAnswer;       // what open() answers
  DeviceStatus makeAnswer;       // what makeSound() fails with, if not ok
  int soundsAlive = 0;
  SoundProgress progress;  // what every sound's progress() answers
  // Called in open(), before it answers (null: nothing).
  std::function<void()> onOpen;
};

class FakeAudioBackend : public AudioBackend {
 public:
  explicit FakeAudioBackend(AudioBackendRecord& record) : record_(record) {}
  DeviceStatus open() override {
    record_.calls.push_back("open");
    if (record_.onOpen) record_.onOpen();
    return record_.openAnswer;
  }
  DeviceResult<std::unique_ptr<BackendSound>> makeSound(
      const PcmSound& sound) override;
  void close() override { record_.calls.push_back("close"); }
  void interrupt() override { ++record_.interrupts; }

 private:
  AudioBackendRecord& record_;
};

// The maker of a FakeAudioBackend that records into `record`.
AudioBackendMaker fakeAudioBackend(AudioBackendRecord& record);

// Every device of one player run, as fakes. play() runs the player with
// them, or with a file system of the test's own in place of `files`.
struct FakePlayerRun {
  FakeConsole console;
  FakeFileSystem files;
  FakeClock clock;
  FakeRandom random;
  FakeAudioOutput audio;
  PlayerResources resources;

  void play(const std::string& tunePath) { play(tunePath, files); }
  void play(const std::string& tunePath, FileSystem& fileSystem);
};

}  // namespace warblet
