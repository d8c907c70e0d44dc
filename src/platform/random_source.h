// Whole random numbers drawn uniformly from an inclusive range. The real
// source is seeded once from the system; tests use a fixed sequence.
#pragma once

#include <cstdint>

namespace warblet {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A number from `low` to `high`, both included; requires low <= high.
  virtual int32_t uniformInt(int32_t low, int32_t high) = 0;
};

}  // namespace warblet
