// The pure parts of the report: the figures over the repetitions of a run
// (medians, spreads, the verdict on a target) and the run kept from the
// report before.
#pragma once

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zk::bench {

// A figure and its spread: the median of the repetitions and the middle half
// of them around it (lower to upper quartile). One repetition has no spread:
// low and high are the median.
struct Spread {
  double median = 0, low = 0, high = 0;
};

// The quantile q (0 to 1) of sorted values, interpolated between neighbours;
// values is not empty.
inline double quantile(const std::vector<double> &sorted, double q) {
  double pos = q * static_cast<double>(sorted.size() - 1);
  size_t i = static_cast<size_t>(pos);
  if (i + 1 >= sorted.size()) return sorted.back();
  return sorted[i] + (pos - static_cast<double>(i)) * (sorted[i + 1] - sorted[i]);
}

// The median and quartiles of values (not empty).
inline Spread spread_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {quantile(values, 0.5), quantile(values, 0.25), quantile(values, 0.75)};
}

// The ratio ours ÷ reference: the ratio of the two medians, spread by the
// quartiles of the ratios of every repetition of ours to every repetition of
// the reference. The repetitions ran in random order, so no pairing of them is
// fairer than another. Neither list is empty and the reference's values are
// above 0.
inline Spread ratio_of(const std::vector<double> &ours, const std::vector<double> &ref) {
  std::vector<double> ratios;
  ratios.reserve(ours.size() * ref.size());
  for (double o : ours)
    for (double r : ref) ratios.push_back(o / r);
  Spread s = spread_of(std::move(ratios));
  s.median = spread_of(ours).median / spread_of(ref).median;
  return s;
}

enum class Verdict { met, missed, within_spread };

// Met when the ratio and its whole spread reach the target, missed when
// neither does; otherwise the target lies inside the spread (the margin
// between ratio and target is smaller than the run's spread) and the run does
// not decide.
inline Verdict verdict(const Spread &ratio, double target) {
  if (ratio.median >= target && ratio.low >= target) return Verdict::met;
  if (ratio.median < target && ratio.high < target) return Verdict::missed;
  return Verdict::within_spread;
}

// The heading of the section that holds the run before.
inline constexpr std::string_view kRunBefore = "## The run before, for comparison";

// The run kept from an earlier report: its header, summary and tables, without
// the run before it and without its notes (which begin with notes' first
// line), its headings one level down and runs of blank lines made one; empty
// when text is no report.
inline std::string earlier_run(const std::string &text, const std::string &notes) {
  const std::string title = "# Performance\n";
  if (!text.starts_with(title)) return "";
  std::string notes_heading = notes.substr(0, notes.find('\n'));
  std::istringstream in(text.substr(title.size()));
  std::string line, run;
  bool blank = true; // no blank line at the start
  while (std::getline(in, line)) {
    if (line == kRunBefore || line == notes_heading) break;
    if (line.empty() && blank) continue;
    blank = line.empty();
    if (line.starts_with("#")) line = "#" + line;
    run += line + "\n";
  }
  if (blank && !run.empty()) run.pop_back();
  return run;
}

// The ratios in the tables of a report's run, keyed by the case's cell and
// the reference: the ratio cell's figure without its spread ("2.41" of
// "2.41 (2.35–2.91)"). A row with an empty case cell belongs to the case
// above it; "\|" inside a cell is a bar of its text.
inline std::map<std::pair<std::string, std::string>, std::string> ratios_in(const std::string &run) {
  std::map<std::pair<std::string, std::string>, std::string> ratios;
  std::istringstream in(run);
  std::string line, case_cell;
  while (std::getline(in, line)) {
    if (!line.starts_with("| ") || line.starts_with("| Case |")) continue;
    std::vector<std::string> cells;
    std::string c;
    for (size_t i = 1; i < line.size(); i++) {
      if (line[i] == '|' && line[i - 1] != '\\') {
        size_t a = c.find_first_not_of(' '), b = c.find_last_not_of(' ');
        cells.push_back(a == std::string::npos ? "" : c.substr(a, b - a + 1));
        c.clear();
      } else {
        c += line[i];
      }
    }
    if (cells.size() < 6) continue;
    if (!cells[0].empty()) case_cell = cells[0];
    std::string ratio = cells[5].substr(0, cells[5].find(' '));
    if (!cells[3].empty() && !ratio.empty() && ratio != "-") ratios[{case_cell, cells[3]}] = ratio;
  }
  return ratios;
}

} // namespace zk::bench
