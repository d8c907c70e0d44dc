// The browser's devices by their own names, for the web definition of
// devices/system_devices.h and for the page's module, which hands them the
// editor's bytes and takes back what the flows wrote.
//
// Everything runs on the page's one thread. The devices reach the page
// through the host object that the page's module gives the WebAssembly
// module (Module.warbletHost, see web/warblet.mjs): the console hands it
// every item, the audio output hands it every sound to play on Web Audio.
// A wait yields to the browser (Asyncify) while the run stays where it is.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio_front.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/random_source.h"

namespace warblet {

// Where a console's items go: the player's status console, or the message
// lines of the converting flows (standard error on POSIX).
enum class WebStream { kStatus = 0, kMessages = 1 };

// A console handing the page each item as it comes: its text, the colour
// attribute (foreground, background) it is written in, and whether it ends
// the line. Silenced, a status console hands nothing on.
std::unique_ptr<StatusConsole> makeWebConsole(WebStream stream);
// Silences every status console, or lets them speak again.
void silenceWebConsoles(bool silenced);

// A clock on performance.now(); its sleeps yield to the browser, and run a
// slice of each waiting work (platform/waiting_work.h) between yields. Once
// waits are skipped, a sleep returns at once and the time it would have
// lasted counts as passed, so that every loop on the clock still ends.
std::unique_ptr<Clock> makeWebClock();
void skipWebWaits(bool skipped);

// Numbers from crypto.getRandomValues.
std::unique_ptr<RandomSource> makeWebRandom();

// Sounds played on Web Audio by the page.
std::unique_ptr<AudioBackend> makeWebAudioBackend(const SoundFormat& likely);

// A file system over a few named byte strings held in memory: the tune
// from the editor, the outputs a flow writes. The names are plain names
// ("tune.txt"); there are no directories. A replacement appears under its
// name when committed, whole. Standard input is empty and standard output
// takes nothing.
class WebFileSystem : public FileSystem {
 public:
  void putFile(const std::string& name, std::string bytes);
  // The file's bytes, or nothing when there is no such file.
  const std::string* file(const std::string& name) const;
  // Moves the file's bytes out, without a copy (the file is then gone), or
  // nothing when there is no such file.
  std::optional<std::string> takeFile(const std::string& name);

  DeviceResult<int64_t> fileSize(const NativePath& path) override;
  DeviceResult<std::unique_ptr<TuneFile>> openExclusive(
      const NativePath& path) override;
  DeviceResult<std::unique_ptr<TuneFile>> openForReading(
      const NativePath& path) override;
  std::optional<FileIdentity> identityOf(const NativePath& path) override;
  std::optional<FileIdentity> standardOutputIdentity() override;
  std::optional<FileIdentity> standardInputIdentity() override;
  bool standardOutputIsTerminal() override { return false; }
  DeviceResult<std::unique_ptr<ReplacementFile>> beginReplacement(
      const NativePath& path) override;
  DeviceResult<std::unique_ptr<ReplacementFile>> beginStandardOutput() override;
  DeviceStatus readStandardInput(std::string& bytes) override;

 private:
  struct Entry {
    std::string bytes;
    uint64_t number = 0;  // the identity: one number per name
  };
  DeviceResult<std::unique_ptr<TuneFile>> open(const NativePath& path);

  std::map<std::string, Entry> files_;
  uint64_t nextNumber_ = 1;
};

// The page's close event, its Stop: puts the consoles out, releases the
// resources as the close action of watchCloseEvents() says (unless
// stopReleasingOnClose() came first) and skips every wait, so that the run
// ends at once without another line. Does nothing before watchCloseEvents().
void deliverWebCloseEvent();

}  // namespace warblet
