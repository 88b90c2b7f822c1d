// The pure parts of the report: the figures over the repetitions of a run
// (medians, spreads, the verdict on a target) and the run kept from the
// report before.
#pragma once

#include <algorithm>
#include <cstdio>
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

// The verdict of one target over several runs of its case (on each CPU, at
// each set of flags): met only when met in every run, missed when missed in
// any; otherwise the runs do not decide. No runs: not decided.
inline Verdict combined(const std::vector<Verdict> &runs) {
  if (runs.empty()) return Verdict::within_spread;
  bool all_met = true;
  for (Verdict v : runs) {
    if (v == Verdict::missed) return Verdict::missed;
    all_met = all_met && v == Verdict::met;
  }
  return all_met ? Verdict::met : Verdict::within_spread;
}

// A ratio cell read back: "2.41 (2.35–2.91)", or "2.41" for one repetition.
// False for anything else ("-", empty).
inline bool parse_spread(std::string_view cell, Spread *s) {
  std::string c(cell);
  double m, lo, hi;
  int used = 0;
  if (std::sscanf(c.c_str(), "%lf (%lf–%lf)%n", &m, &lo, &hi, &used) == 3 && used == static_cast<int>(c.size())) {
    *s = {m, lo, hi};
    return true;
  }
  if (std::sscanf(c.c_str(), "%lf%n", &m, &used) == 1 && used == static_cast<int>(c.size())) {
    *s = {m, m, m};
    return true;
  }
  return false;
}

// The header of a table's column of ratios on one CPU, and the CPU's label
// read back from it; older reports have one column, "Ratio".
inline std::string ratio_header(const std::string &cpu) {
  return "Ratio on " + cpu;
}

// The ratio cells in the tables of a report's run, keyed by the case's cell
// and the reference, one per CPU column (in the order of cpus). A row with
// an empty case cell belongs to the case above it; "\|" inside a cell is a
// bar of its text.
struct RatioCells {
  std::vector<std::string> cpus; // labels of the ratio columns ("CPU 0"), "" for "Ratio"
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> cells;
};

inline std::vector<std::string> table_cells(const std::string &line) {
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
  return cells;
}

inline RatioCells ratio_cells_in(const std::string &run) {
  RatioCells r;
  std::istringstream in(run);
  std::string line, case_cell;
  std::vector<size_t> columns; // of the table being read
  size_t reference = 0;
  const std::string prefix = ratio_header("");
  while (std::getline(in, line)) {
    if (!line.starts_with("| ")) continue;
    std::vector<std::string> cells = table_cells(line);
    if (line.starts_with("| Case |")) {
      columns.clear();
      std::vector<std::string> cpus;
      for (size_t i = 0; i < cells.size(); i++) {
        if (cells[i] == "Reference") reference = i;
        if (cells[i] == "Ratio" || cells[i].starts_with(prefix)) {
          columns.push_back(i);
          cpus.push_back(cells[i] == "Ratio" ? "" : cells[i].substr(prefix.size()));
        }
      }
      if (r.cpus.empty()) r.cpus = cpus;
      continue;
    }
    if (columns.empty() || cells.size() <= columns.back()) continue;
    if (!cells[0].empty()) case_cell = cells[0];
    if (cells[reference].empty()) continue;
    std::vector<std::string> ratios;
    bool any = false;
    for (size_t i : columns) {
      Spread s;
      ratios.push_back(parse_spread(cells[i], &s) ? cells[i] : "");
      any = any || !ratios.back().empty();
    }
    if (any) r.cells[{case_cell, cells[reference]}] = ratios;
  }
  return r;
}

// The medians alone, "2.41" of "2.41 (2.35–2.91)", keyed as above and joined
// with " · " over the CPUs.
inline std::map<std::pair<std::string, std::string>, std::string> ratios_in(const std::string &run) {
  std::map<std::pair<std::string, std::string>, std::string> ratios;
  for (const auto &[key, cells] : ratio_cells_in(run).cells) {
    std::string joined;
    for (const std::string &c : cells) {
      if (!joined.empty()) joined += " · ";
      joined += c.empty() ? "-" : c.substr(0, c.find(' '));
    }
    ratios[key] = joined;
  }
  return ratios;
}

// The line of a report's header that says how the libraries were built, and
// what it says ("" when there is none).
inline constexpr std::string_view kBuiltWith = "Libraries built with: ";
inline std::string built_with_in(const std::string &text) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(kBuiltWith)) return line.substr(kBuiltWith.size());
  return "";
}

} // namespace zk::bench
