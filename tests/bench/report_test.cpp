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

TEST(Report, VerdictOverEveryCpuAndFlagSet) {
  using enum Verdict;
  struct Case {
    std::vector<Verdict> runs;
    Verdict expected;
  } cases[] = {
      {{met, met, met, met}, met},
      {{met, missed}, missed}, // the slower CPU decides
      {{within_spread, missed, met}, missed},
      {{met, within_spread}, within_spread},
      {{met}, met},
      {{}, within_spread}, // nothing measured decides nothing
  };
  for (const Case &c : cases) EXPECT_EQ(combined(c.runs), c.expected) << testing::PrintToString(c.runs.size());
}

TEST(Report, SpreadReadBackFromItsCell) {
  Spread s;
  ASSERT_TRUE(parse_spread("2.41 (2.35–2.91)", &s));
  EXPECT_DOUBLE_EQ(s.median, 2.41);
  EXPECT_DOUBLE_EQ(s.low, 2.35);
  EXPECT_DOUBLE_EQ(s.high, 2.91);
  ASSERT_TRUE(parse_spread("0.97", &s));
  EXPECT_DOUBLE_EQ(s.median, 0.97);
  EXPECT_DOUBLE_EQ(s.low, 0.97);
  EXPECT_DOUBLE_EQ(s.high, 0.97);
  for (const char *bad : {"", "-", "2.41 (2.35", "2.41 M calls/s", "≥ 2.5: met"})
    EXPECT_FALSE(parse_spread(bad, &s)) << bad;
}

TEST(Report, RatiosOfTheRunBeforeByCaseAndReference) {
  // A report of one ratio column, as written before runs were pinned to each CPU.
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

TEST(Report, RatiosOnEachCpuFoundByTheirColumns) {
  // Columns after the ratios (the other build's, the run before) are not ratios on a CPU.
  const std::string run =
      "| Case | Ours | Throughput | Reference | Throughput | Ratio on CPU 0 | Ratio on CPU 1 | Target | "
      "At distribution flags, CPU 0 | Ratio in the run before |\n"
      "|---|---|---|---|---|---|---|---|---|---|\n"
      "| \"%d\" | snprint | 40 M · 70 M | snprintf | 15 M · 26 M | 2.77 (2.71–2.82) | 2.88 | ≥ 2.5: met | 2.1 | "
      "2.5 |\n"
      "|  |  |  | {fmt} | 52 M · 57 M | - | 1.33 (1.33–1.34) | ≥ 1: met | 0.9 | 1.2 |\n";
  RatioCells r = ratio_cells_in(run);
  EXPECT_EQ(r.cpus, (std::vector<std::string>{"CPU 0", "CPU 1"}));
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> want = {
      {{"\"%d\"", "snprintf"}, {"2.77 (2.71–2.82)", "2.88"}},
      {{"\"%d\"", "{fmt}"}, {"", "1.33 (1.33–1.34)"}},
  };
  EXPECT_EQ(r.cells, want);
  std::map<std::pair<std::string, std::string>, std::string> medians = {
      {{"\"%d\"", "snprintf"}, "2.77 · 2.88"},
      {{"\"%d\"", "{fmt}"}, "- · 1.33"},
  };
  EXPECT_EQ(ratios_in(run), medians);
}

TEST(Report, BuiltWithReadFromTheHeader) {
  EXPECT_EQ(built_with_in("# Performance\n\nWritten.\n\nLibraries built with: `-O2 -g` (build type None)\n\n"),
            "`-O2 -g` (build type None)");
  EXPECT_EQ(built_with_in("# Performance\n\nWritten.\n"), "");
}

} // namespace
} // namespace zk::bench
