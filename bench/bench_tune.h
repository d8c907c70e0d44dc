// Generated tunes for the benchmarks: realistic note texts of a chosen
// length (notes of every name, octaves 1 to 4, dotted and plain lengths,
// rests), the same for the same arguments.
#pragma once

#include <cstdint>
#include <string>

namespace warblet::bench {

// A normalised note text (no tempo header) of about `minutes` minutes at
// tempo 156, from a fixed seed.
std::string tuneOfMinutes(double minutes);

// A raw tune file's text of about `bytes` bytes made of short tokens joined
// by single and double spaces, tabs, CR LF and LF, with a "TEMPO = 156"
// header: what normalisation works hardest on per byte.
std::string shortTokenFile(int64_t bytes);

}  // namespace warblet::bench
