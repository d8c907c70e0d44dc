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

// The lines of a report, each whole however many pieces it came in.
Approximation at(int64_t line, int64_t column, std::string place,
                 std::string why = "why") {
  return {{line, column, std::move(place)}, u"4H", "32p", std::move(why)};
}

std::vector<std::string> reportOf(const ApproximationDigest& digest,
                                  size_t* pieces = nullptr) {
  std::vector<std::string> lines(1);
  digest.report(u"t:", [&](TextView piece, bool endsLine) {
    lines.back() += utf8FromText(Text(piece));
    if (pieces != nullptr) ++*pieces;
    if (endsLine) lines.emplace_back();
  });
  EXPECT_EQ(lines.back(), "");
  lines.pop_back();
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

// Every place comes back as it went in, in order, whatever it shares with
// the one before: lines that go back, places that share all, some or
// nothing, and numbers that take several bytes.
TEST(ApproximationDigestTest, EveryCountedPlaceIsToldAsItCame) {
  ApproximationDigest digest;
  const std::vector<Approximation> added = {
      at(1, 1, ""),
      at(1, 5, ""),
      at(2, 3, ""),
      at(7, 300000, ""),
      at(3, 1, ""),
      at(1, 1, "track 1:1.1.0"),
      at(1, 1, "track 1:1.1.0"),
      at(1, 1, "track 1:12.3.240"),
      at(5000000000, 2, ""),
      at(1, 1, "track 2:1"),
      at(1, 1, "track 2:1.1.0"),
      at(4, 9, ""),
  };
  for (const Approximation& approximation : added) digest.add(approximation);
  digest.add(at(2, 2, "", "another"));
  EXPECT_EQ(digest.count(), 13);
  const std::vector<std::string> lines = reportOf(digest);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "t:1:1: '4H': wrote '32p' instead (why)");
  EXPECT_EQ(lines[4],
            "t: and 9 more like the one at 2:3: 7:300000, 3:1, track 1:1.1.0, "
            "track 1:1.1.0, track 1:12.3.240, 5000000000:2, track 2:1, "
            "track 2:1.1.0, 4:9");
  EXPECT_EQ(lines[3], "t:2:2: '4H': wrote '32p' instead (another)");
}

// A summary of a million places comes in pieces of a few thousand units,
// which together are the whole line.
TEST(ApproximationDigestTest, ALongSummaryComesInPieces) {
  ApproximationDigest digest;
  constexpr int64_t kCount = 1000000;
  std::string expected =
      "t: and " + std::to_string(kCount - 3) + " more like the one at 1:5: ";
  for (int64_t i = 0; i < kCount; ++i) {
    digest.add(at(1, 2 * i + 1, ""));
    if (i >= 3) {
      if (i > 3) expected += ", ";
      expected += "1:" + std::to_string(2 * i + 1);
    }
  }
  size_t pieces = 0;
  const std::vector<std::string> lines = reportOf(digest, &pieces);
  ASSERT_EQ(lines.size(), 4u);
  // Compared whole, told only in part: the line is 10 MB long.
  EXPECT_TRUE(lines[3] == expected) << lines[3].substr(0, 200);
  EXPECT_GT(pieces, expected.size() / 8192);
}

}  // namespace
}  // namespace warblet
