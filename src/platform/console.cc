/*
 * Packs two colour indices into one attribute, kept for later items, and turns text into bytes for
 * output that is no console.
 */
#include "platform/console.h"

namespace warblet {
namespace {

constexpr int32_t kColourCount = 16;

bool isColourIndex(int32_t index) { return index >= 0 && index < kColourCount; }

}  // namespace

std::optional<int32_t> consoleAttribute(int32_t foreground,
                                        int32_t background) {
  if (!isColourIndex(foreground) || !isColourIndex(background)) {
    return std::nullopt;
  }
  // Foreground 7 on background 1 gives 23; the largest result is 255.
  return background * kColourCount + foreground;
}

void ItemConsole::setTextColour(int32_t foreground, int32_t background) {
  // A refused pair leaves the earlier attribute in force.
  if (const std::optional<int32_t> attribute =
          consoleAttribute(foreground, background)) {
    attribute_ = *attribute;
  }
}

std::string redirectedItemBytes(TextView text, bool lineEnd) {
  std::string bytes;
  bytes.reserve(text.size() * 2 + 4);
  const auto append = [&bytes](char16_t unit) {
    // Low byte first whatever the host's order: U+20AC becomes AC 20.
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  };
  for (char16_t unit : text) append(unit);
  if (lineEnd) {
    append(u'\r');
    append(u'\n');
  }
  return bytes;
}

}  // namespace warblet
