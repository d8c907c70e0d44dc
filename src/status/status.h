// printStatus: one item of a status line on the console, in its colour (0
// is light grey), with or without the line's end. The reporter
// (reporter.h) writes every stage, outcome and line through it.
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

// How a stage's outcome ends its line: in light green and light red.
inline constexpr char16_t kSuccessText[] = u" OK";
inline constexpr char16_t kFailureText[] = u" FAIL";

// Sets the colour (`colour` 0 means light grey), then writes `text`, ending
// the line after it when `endsLine` is set.
void printStatus(StatusConsole& console, TextView text, bool endsLine,
                 int32_t colour);

}  // namespace warblet
