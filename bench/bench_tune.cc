/*
 * Both builders append randomly drawn tokens until a target is reached, summed note time in one
 * and byte count in the other. Each call seeds its own generator, so no state carries over.
 */
#include "bench_tune.h"

#include <random>

namespace warblet::bench {
namespace {

constexpr const char* kNames[] = {"C", "#C", "D", "#D", "E", "F", "#F",
                                  "G", "#G", "A", "#A", "B", "-"};
// Units of a note: 1/32 notes; denominators 32 / units.
constexpr int kDenominators[] = {1, 2, 4, 4, 8, 8, 8, 16, 16, 32};
// A quarter note is 8 units, so one unit lasts 60000 / 156 / 8 = 48.08 ms.
constexpr double kUnitMsAtDefaultTempo = 7500.0 / 156.0;

}  // namespace

std::string tuneOfMinutes(double minutes) {
  std::mt19937 random(20240521);
  const double wantedMs = minutes * 60000.0;
  std::string text;
  double ms = 0;
  while (ms < wantedMs) {
    const int denominator = kDenominators[random() % std::size(kDenominators)];
    // Drawing before testing the denominator keeps it at four draws a note.
    const bool dotted = random() % 6 == 0 && denominator > 1;
    const char* name = kNames[random() % std::size(kNames)];
    const int octave = 1 + static_cast<int>(random() % 4);
    if (!text.empty()) {
      text += ' ';
    }
    text += std::to_string(denominator);
    if (dotted) {
      text += '.';
    }
    text += name;
    if (name[0] != '-') {
      text += std::to_string(octave);
    }
    const double units = 32.0 / denominator * (dotted ? 1.5 : 1.0);
    // The cast drops half units: a dotted 32nd (1.5) counts as 1, a dotted quarter as 12, about
    // 577 ms.
    ms += static_cast<int>(units) * kUnitMsAtDefaultTempo;
  }
  return text;
}

std::string shortTokenFile(int64_t bytes) {
  constexpr const char* kSeparators[] = {" ",  " ",    " ", "  ",
                                         "\t", "\r\n", "\n"};
  std::mt19937 random(7);
  std::string text = "TEMPO = 156\r\n";
  while (static_cast<int64_t>(text.size()) < bytes) {
    text += std::to_string(kDenominators[random() % std::size(kDenominators)]);
    text += kNames[random() % std::size(kNames)];
    text += kSeparators[random() % std::size(kSeparators)];
  }
  // Trims the overshoot, even mid-token; under 13 bytes, the header itself is cut.
  text.resize(static_cast<size_t>(bytes));
  return text;
}

}  // namespace warblet::bench
