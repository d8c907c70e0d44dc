// The POSIX devices by their own names, for the POSIX definition of
// devices/system_devices.h and for the tests of each device: the terminal
// the program was started from (or its redirected standard output), POSIX
// files, the monotonic clock and a random source seeded from the system.
// Everything above the platform uses system_devices.h instead.
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/random_source.h"

namespace warblet {

// Opens /dev/null on each of standard input, output and error that is
// closed, so that no file the program opens later can take a stream's
// descriptor (and receive the console's output). Call first thing in main.
void openClosedStandardStreams();

// A console on standard output: a terminal gets UTF-8 and colours, anything
// else raw UTF-16 LE with CR LF line ends.
std::unique_ptr<StatusConsole> makeStandardOutputConsole();
// Puts the terminal on standard output back as it was before the consoles
// changed it (attributes, title) and silences every console on it from then
// on. Safe from any thread, at any time, any number of times.
void restoreStandardOutputTerminal();
// Where a replacement holds its bytes until commit: in an unnamed file where
// the file system has them (the programs), or always in a named hidden file
// beside the target (how a file system without unnamed files behaves; for
// the tests).
enum class TemporaryFiles { kUnnamedWherePossible, kNamedOnly };
std::unique_ptr<FileSystem> makePosixFileSystem(
    TemporaryFiles temporaries = TemporaryFiles::kUnnamedWherePossible);
std::unique_ptr<Clock> makeMonotonicClock();
std::unique_ptr<RandomSource> makeSystemRandomSource();

}  // namespace warblet
