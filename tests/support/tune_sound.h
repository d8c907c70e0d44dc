// What the player does with a normalised tune, token by token, restated from
// the pieces it is made of, for the RTTTL tests and fuzz targets to compare
// a tune with its round trip.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace warblet {

// The tempo (with 0 Hz), then each token's length in ms and whole-hertz
// pitch; a wrong note's rest as -1 Hz. A tone of 0 ms where the last
// sample is 0 already (at the start, after silence or a wrong note) changes
// nothing and is left out.
std::vector<std::pair<int32_t, double>> soundOf(TextView normalised);

}  // namespace warblet
