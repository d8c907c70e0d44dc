// The two conversions the sound arithmetic uses, and range-checked
// conversions of doubles to integers. Converting a NaN, an infinity or an
// out-of-range double to an integer type is undefined, so every conversion
// goes through one of these.
//
// roundHalfEven relies on the default floating-point rounding mode (to
// nearest, ties to even); nothing in the program changes it.
#pragma once

#include <cmath>
#include <cstdint>

namespace warblet {

// x rounded to the nearest integer, a half-way value to the even neighbour.
inline double roundHalfEven(double x) { return std::nearbyint(x); }

// x (already integral, or truncated here toward zero) as an int32_t: values
// beyond the range saturate at its ends, NaN gives 0.
inline int32_t saturatingInt32(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// The same for int64_t. 2^63 is exact as a double; every double below it
// converts.
inline int64_t saturatingInt64(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9223372036854775808.0) return INT64_MAX;
  if (x <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(x);
}

}  // namespace warblet
