/*
 * Sends a console's output through a pipe and compares the complete byte stream, so any stray
 * colour or title sequence fails the test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "devices/posix/plain_line_console.h"

namespace warblet {
namespace {

// Everything written to the write end of a pipe, read back after closing it.
std::string drain(int readEnd) {
  std::string out;
  char chunk[256];
  ssize_t got;
  // Stops at end of file, which comes only once the write end is closed; otherwise this blocking
  // read would wait forever.
  while ((got = ::read(readEnd, chunk, sizeof chunk)) > 0)
    out.append(chunk, size_t(got));
  return out;
}

TEST(PlainLineConsoleTest, WritesInertUtf8LinesWithoutColours) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    PlainLineConsole console(ends[1]);
    // Neither the title nor the colour may leave bytes in the pipe.
    console.createStatusConsole(u"Warblet by Ferrovane");
    console.setTextColour(10, 0);
    console.emitText(u"Processing data ..");
    console.emitLine(u"");
    console.emitLine(u"  !Wrong note '4\x1b[31mX'");
    // The lone surrogate 0xd800 must become U+FFFD, bytes ef bf bd.
    console.emitLine(u"  !Wrong note '\u00e9\u266a\xd800'");
    console.emitText(u" OK");
  }
  ::close(ends[1]);
  EXPECT_EQ(drain(ends[0]),
            "Processing data ..\n"
            "  !Wrong note '4^[[31mX'\n"
            "  !Wrong note '\xc3\xa9\xe2\x99\xaa\xef\xbf\xbd'\n"
            " OK");
  ::close(ends[0]);
}

}  // namespace
}  // namespace warblet
