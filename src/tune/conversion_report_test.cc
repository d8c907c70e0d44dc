#include "tune/conversion_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace warblet {
namespace {

Approximation at(int64_t line, const std::string& why) {
  Approximation approximation;
  approximation.position.line = line;
  approximation.position.column = 1;
  approximation.token = u"4C";
  approximation.written = "4C";
  approximation.why = why;
  return approximation;
}

std::vector<std::string> reportOf(const ApproximationDigest& digest) {
  std::vector<std::string> lines;
  digest.report(
      u"t:", [&](TextView line) { lines.push_back(utf8FromText(Text(line))); });
  return lines;
}

TEST(ApproximationDigestTest, TellsByPlaceAndCountsWhatRepeats) {
  // Two reasons taking turns: each line comes where its place is, not
  // grouped by its reason; the fourth of a reason on is counted.
  ApproximationDigest digest;
  for (int64_t line = 1; line <= 6; ++line) {
    digest.add(at(line, line % 2 == 1 ? "odd" : "even"));
  }
  digest.add(at(7, "odd"));
  digest.add(at(8, "odd"));
  EXPECT_EQ(reportOf(digest),
            (std::vector<std::string>{
                "t:1:1: '4C': wrote '4C' instead (odd)",
                "t:2:1: '4C': wrote '4C' instead (even)",
                "t:3:1: '4C': wrote '4C' instead (odd)",
                "t:4:1: '4C': wrote '4C' instead (even)",
                "t:5:1: '4C': wrote '4C' instead (odd)",
                "t:6:1: '4C': wrote '4C' instead (even)",
                "t: and 2 more like the one at 5:1: 7:1, 8:1"}));
}

}  // namespace
}  // namespace warblet
