// The report's figures: quartiles, the ratio's spread, the verdict on a
// target, and the run kept from the report before.
#include "report.h"

#include <gtest/gtest.h>

namespace zk::bench {
namespace {

TEST(Report, SpreadIsMedianAndQuartiles) {
  struct Case {
    std::vector<double> values;
    Spread expected;
  } cases[] = {
      {{7}, {7, 7, 7}},
      {{9, 1, 8, 2, 7, 3, 6, 4, 5}, {5, 3, 7}}, // nine repetitions: the 3rd, 5th and 7th
      {{4, 1, 3, 2}, {2.5, 1.75, 3.25}},        // between neighbours
      {{1, 100, 2}, {2, 1.5, 51}},
  };
  for (const Case &c : cases) {
    Spread s = spread_of(c.values);
    EXPECT_DOUBLE_EQ(s.median, c.expected.median) << testing::PrintToString(c.values);
    EXPECT_DOUBLE_EQ(s.low, c.expected.low) << testing::PrintToString(c.values);
    EXPECT_DOUBLE_EQ(s.high, c.expected.high) << testing::PrintToString(c.values);
  }
}

TEST(Report, RatioOfMediansSpreadOverEveryPair) {
  // Ratios 10/5, 10/10, 20/5, 20/10 = 2, 1, 4, 2.
  Spread r = ratio_of({10, 20}, {5, 10});
  EXPECT_DOUBLE_EQ(r.median, 2);
  EXPECT_DOUBLE_EQ(r.low, 1.75);
  EXPECT_DOUBLE_EQ(r.high, 2.5);
  // A reference that never moves: each of ours' ratios three times over,
  // 1 1 1 2 2 2 3 3 3.
  r = ratio_of({30, 10, 20}, {10, 10, 10});
  EXPECT_DOUBLE_EQ(r.median, 2);
  EXPECT_DOUBLE_EQ(r.low, 1);
  EXPECT_DOUBLE_EQ(r.high, 3);
}

TEST(Report, VerdictOnTarget) {
  struct Case {
    Spread ratio;
    double target;
    Verdict expected;
  } cases[] = {
      {{2.6, 2.55, 2.7}, 2.5, Verdict::met},
      {{2.5, 2.5, 2.5}, 2.5, Verdict::met}, // reaching it is enough
      {{2.4, 2.3, 2.45}, 2.5, Verdict::missed},
      {{2.49, 2.49, 2.49}, 2.5, Verdict::missed}, // one repetition: no spread to hide in
      {{2.55, 2.45, 2.6}, 2.5, Verdict::within_spread},
      {{2.45, 2.4, 2.55}, 2.5, Verdict::within_spread},
      {{2.6, 2.55, 2.7}, 2.7, Verdict::within_spread}, // the spread's top reaches it
      {{2.4, 2.5, 2.6}, 2.45, Verdict::within_spread}, // median below a spread above
  };
  for (const Case &c : cases)
    EXPECT_EQ(verdict(c.ratio, c.target), c.expected)
        << c.ratio.median << " (" << c.ratio.low << "–" << c.ratio.high << ") against " << c.target;
}

TEST(Report, EarlierRunKeepsOneRunWithoutNotes) {
  const std::string notes = "## Notes on the targets\n\nWhy.\n";
  const std::string report = "# Performance\n\nWritten on day 2.\n\n\n## Formatting\n\n| a | b |\n"
                             "\n## The run before, for comparison\n\nWritten on day 1.\n\n## Formatting\n\n"
                             "| c | d |\n\n" +
                             notes;
  EXPECT_EQ(earlier_run(report, notes), "Written on day 2.\n\n### Formatting\n\n| a | b |\n");
  // A report without a run before ends at its notes.
  EXPECT_EQ(earlier_run("# Performance\nWritten.\n" + notes, notes), "Written.\n");
  EXPECT_EQ(earlier_run("", notes), "");
  EXPECT_EQ(earlier_run("Some other file\n", notes), "");
}

TEST(Report, RatiosOfTheRunBeforeByCaseAndReference) {
  const std::string run = "### Formatting\n\n"
                          "| Case | Ours | Throughput | Reference | Throughput | Ratio | Target |\n"
                          "|---|---|---|---|---|---|---|\n"
                          "| \"%d\" 42 | snprint | 80 M | snprintf | 33 M | 2.41 | ≥ 2.5: **missed** |\n"
                          "|  |  |  | {fmt} | 50 M | 1.61 (1.55–1.70) | ≥ 1: met |\n"
                          "| \"%-20s\\|\" | snprint | 60 M | snprintf | 20 M | 3.00 | |\n"
                          "| alone | snprint | 60 M | | | | |\n"
                          "| failed | snprint | - | snprintf | 20 M | - | |\n";
  std::map<std::pair<std::string, std::string>, std::string> want = {
      {{"\"%d\" 42", "snprintf"}, "2.41"},
      {{"\"%d\" 42", "{fmt}"}, "1.61"},
      {{"\"%-20s\\|\"", "snprintf"}, "3.00"},
  };
  EXPECT_EQ(ratios_in(run), want);
  EXPECT_TRUE(ratios_in("").empty());
}

} // namespace
} // namespace zk::bench
