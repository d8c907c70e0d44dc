// printStatus: the status-line protocol on top of the console. A stage is
// announced by a text without line end; its outcome follows as a marker, "+"
// (shown as a light green " OK") or "-" (a light red " FAIL"), which ends the
// line. Every other text is printed in its own colour.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "platform/text.h"

namespace warblet {

// Console colour indices: bit 1 blue, 2 green, 4 red, 8 bright.
enum ConsoleColour : int32_t {
  kColourDefault = 0,  // shown as light grey
  kColourDarkRed = 4,
  kColourLightGrey = 7,
  kColourDarkGrey = 8,
  kColourLightBlue = 9,
  kColourLightGreen = 10,
  kColourLightRed = 12,
};

// What a stage that cannot get the memory for the tune's samples reports.
inline constexpr char16_t kNotEnoughMemoryLine[] =
    u"  !Not enough memory for this tune";

inline constexpr char16_t kSuccessMarker[] = u"+";
inline constexpr char16_t kFailureMarker[] = u"-";
// What the failure marker shows, in light red.
inline constexpr char16_t kFailureText[] = u" FAIL";

// `newline` non-zero ends the line after the text; `colour` 0 means light
// grey. For the markers both are ignored.
void printStatus(StatusConsole& console, TextView text, int32_t newline,
                 int32_t colour);

}  // namespace warblet
