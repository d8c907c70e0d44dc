// The real devices of the operating system the program was built for, by
// names that do not name a system: one declaration here, one definition per
// system (posix/ with sdl/, windows/), chosen by the build. The mains create
// their devices through these and name nothing else of the platform but the
// interfaces and the close events.
//
// Each factory returns a new device owned by the caller; the devices may be
// created in any order, but prepareProcess() comes first of all.
#pragma once

#include <memory>
#include <vector>

#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/random_source.h"

namespace warblet {

// Puts the process in the state the run expects, before anything opens a
// file or starts a thread. POSIX: a closed standard input, output or error
// gets /dev/null, so that no file opened later takes its descriptor; with
// glibc, every thread allocates from the one heap.
void prepareProcess();

// The player's status console: POSIX: standard output, a terminal with
// UTF-8 and colours, anything else raw UTF-16 LE with CR LF line ends.
std::unique_ptr<StatusConsole> makeSystemConsole();

// Puts the console device back as it was before the status consoles changed
// it, and silences them from then on. Safe from any thread, at any time, any
// number of times.
void restoreSystemConsole();

// The end of a run whose devices are released and whose console is put
// back. POSIX: returns, and main() then returns `exitCode`. Windows: ends
// the process at once with `exitCode` (TerminateProcess), without the
// libraries' teardown that ExitProcess runs: under wine that teardown races
// with the threads of a sound driver still waiting on a server that stopped
// answering, and ended such runs by SIGSEGV.
void endProcessAfterRun(int exitCode);

// Plain message lines for the command-line tools (warblet-wav): POSIX:
// UTF-8 lines on standard error.
std::unique_ptr<StatusConsole> makeSystemErrorConsole();

std::unique_ptr<FileSystem> makeSystemFileSystem();
std::unique_ptr<Clock> makeSystemClock();
std::unique_ptr<RandomSource> makeSystemRandom();
// The system's audio output, its device readied for `likely`, the format
// its first sound will most likely have.
std::unique_ptr<AudioOutput> makeSystemAudioOutput(const SoundFormat& likely);

// The tune path: the first argument after the program's own name, empty when
// there is none. POSIX: argv[1] by its bytes.
NativePath tunePathFromCommandLine(int argc, char** argv);

// Every argument after the program's own name, for the command-line tools.
// POSIX: argv by its bytes. Windows: the system's own UTF-16 command line
// (not the narrow argv, which turns what the ANSI code page lacks into '?'
// or a look-alike), split by the C run-time's rules for quotes and
// backslashes.
std::vector<NativePath> toolArgumentsFromCommandLine(int argc, char** argv);

// What a command-line tool starts with: its arguments and its devices (its
// message lines, the file system and the random source).
struct SystemTool {
  std::vector<NativePath> arguments;
  std::unique_ptr<StatusConsole> messages;
  std::unique_ptr<FileSystem> files;
  std::unique_ptr<RandomSource> random;
};

// Prepares the process first of all (a closed standard error would
// otherwise hand its descriptor to the tune file, and the messages would go
// into it), then takes the arguments and makes the devices.
inline SystemTool startSystemTool(int argc, char** argv) {
  prepareProcess();
  SystemTool tool;
  tool.arguments = toolArgumentsFromCommandLine(argc, argv);
  tool.messages = makeSystemErrorConsole();
  tool.files = makeSystemFileSystem();
  tool.random = makeSystemRandom();
  return tool;
}

}  // namespace warblet
