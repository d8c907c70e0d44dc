// What every fuzz target needs: a check that stops the run on a broken
// invariant, and the input bytes read as UTF-16 LE code units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/text.h"

namespace warblet {

// Aborts, so that libFuzzer keeps the input, when `condition` does not hold.
inline void require(bool condition) {
  if (!condition) std::abort();
}

// Pairs of bytes, low byte first; a last odd byte is dropped.
inline Text unitsFromBytes(const uint8_t* data, size_t size) {
  Text text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  }
  return text;
}

}  // namespace warblet
