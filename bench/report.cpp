// Case registration and the Markdown report: for every case the median and
// spread of each implementation, the ratios and the verdict on each target in
// this run, then the run before it, kept from the report this one replaces.
#include "report.h"
#include "bench.h"

#include <ctime>
#include <fmt/core.h>
#include <fstream>
#include <sstream>
#include <sys/utsname.h>
#include <thread>

namespace zk::bench {
namespace {

using Run = benchmark::BenchmarkReporter::Run;

std::vector<CaseInfo> registry;

// The throughput of one implementation in each repetition, per second.
struct Sample {
  std::vector<double> values;
  bool bytes = false;
  std::string error;
  bool ok() const { return !values.empty(); }
};

Sample sample_of(const std::vector<Run> &runs, const std::string &name) {
  Sample s;
  for (const Run &r : runs) {
    if (r.run_type != Run::RT_Iteration) continue;
    if (r.run_name.function_name != name && r.run_name.str() != name) continue;
    if (r.error_occurred) {
      s.error = r.error_message;
      continue;
    }
    auto b = r.counters.find("bytes_per_second");
    auto i = r.counters.find("items_per_second");
    double v = b != r.counters.end() ? b->second.value : i != r.counters.end() ? i->second.value : 0;
    if (v <= 0) {
      s.error = "no throughput";
      continue;
    }
    s.values.push_back(v);
    s.bytes = b != r.counters.end();
  }
  // A repetition that failed makes the others suspect too.
  if (!s.error.empty()) s.values.clear();
  if (s.values.empty() && s.error.empty()) s.error = "not run";
  return s;
}

// "median unit (low–high)", the spread only when there were several
// repetitions.
std::string with_spread(const Spread &f, int decimals, bool several, double scale = 1,
                        const std::string &unit = "") {
  std::string s = fmt::format("{:.{}f}{}", f.median / scale, decimals, unit);
  if (several) s += fmt::format(" ({:.{}f}–{:.{}f})", f.low / scale, decimals, f.high / scale, decimals);
  return s;
}

// A throughput and its spread, all in the scale its median reads best in.
std::string show(const Sample &s, const std::string &unit) {
  if (!s.ok()) return "(" + s.error + ")";
  Spread f = spread_of(s.values);
  bool several = s.values.size() > 1;
  if (s.bytes) return with_spread(f, 2, several, 1e9, " GB/s");
  if (f.median >= 1e6) return with_spread(f, 1, several, 1e6, " M " + unit + "/s");
  return with_spread(f, 0, several, 1e3, " k " + unit + "/s");
}

std::string text_file_contents(const std::string &path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A table cell: a '|' in a case's name would end the cell.
std::string cell(const std::string &s) {
  std::string r;
  for (char c : s) {
    if (c == '|') r += '\\';
    r += c;
  }
  return r;
}

std::string now() {
  std::time_t t = std::time(nullptr);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", std::gmtime(&t));
  return buf;
}

// The processor's name as the kernel gives it, else the architecture's.
std::string processor() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("model name")) {
      size_t colon = line.find(':');
      if (colon != std::string::npos && colon + 2 <= line.size()) return line.substr(colon + 2);
    }
  return "";
}

std::string machine() {
  struct utsname u;
  uname(&u);
  std::string cpu = processor();
  return (cpu.empty() ? u.machine : cpu + " (" + u.machine + ")") + ", " +
         std::to_string(std::thread::hardware_concurrency()) + " cores";
}

} // namespace

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

std::string run_name(const CaseInfo &c, size_t impl) {
  return c.section + ": " + c.name + " | " + c.impls[impl];
}

const std::vector<CaseInfo> &cases() {
  return registry;
}

void add_case(const std::string &section, const std::string &name, const std::string &unit,
              std::vector<Impl> impls) {
  CaseInfo c{section, name, unit, {}, {}};
  for (const Impl &i : impls) {
    c.impls.push_back(i.name);
    c.targets.push_back(i.target);
  }
  for (size_t k = 0; k < impls.size(); k++) {
    std::string n = run_name(c, k);
    auto *b = benchmark::RegisterBenchmark(n.c_str(), [fn = impls[k].fn](benchmark::State &st) {
      move_to_fastest_cpu();
      fn(st);
    });
    if (impls[k].manual_time) b->UseManualTime();
    b->Unit(benchmark::kMicrosecond);
  }
  registry.push_back(std::move(c));
}

void write_report(const std::string &path, const std::vector<Run> &runs, const std::string &machine_before,
                  const std::string &cpu, int repetitions, bool interleaved) {
  std::string notes = text_file_contents(ZK_BENCH_NOTES);
  std::string before = earlier_run(text_file_contents(path), notes);
  auto ratios_before = ratios_in(before);
  bool with_before = !ratios_before.empty(); // a column for them

  // The tables first: the summary above them counts their verdicts.
  std::ostringstream tables;
  std::vector<std::string> missed, within, unmeasured;
  int targets = 0;
  std::string section;
  for (const CaseInfo &c : registry) {
    if (c.section != section) {
      section = c.section;
      tables << "\n## " << section << "\n\n"
             << "| Case | Ours | Throughput | Reference | Throughput | Ratio | Target |"
             << (with_before ? " Ratio in the run before |" : "") << "\n"
             << "|---|---|---|---|---|---|---|" << (with_before ? "---|" : "") << "\n";
    }
    Sample ours = sample_of(runs, run_name(c, 0));
    if (c.impls.size() == 1) {
      tables << "| " << cell(c.name) << " | " << c.impls[0] << " | " << show(ours, c.unit) << " | | | | |"
             << (with_before ? " |" : "") << "\n";
      continue;
    }
    for (size_t k = 1; k < c.impls.size(); k++) {
      Sample ref = sample_of(runs, run_name(c, k));
      double t = c.targets[k];
      std::string ratio = "-", goal = t > 0 ? fmt::format("≥ {:.2g}", t) : "", target = goal;
      std::string pair = c.name + ": " + c.impls[0] + " ÷ " + c.impls[k];
      if (ours.ok() && ref.ok()) {
        Spread r = ratio_of(ours.values, ref.values);
        ratio = with_spread(r, 2, ours.values.size() * ref.values.size() > 1);
        if (t > 0) {
          Verdict v = verdict(r, t);
          target += v == Verdict::met ? ": met" : v == Verdict::missed ? ": **missed**" : ": within spread";
          if (v == Verdict::missed) missed.push_back(pair + " " + ratio + ", target " + goal);
          if (v == Verdict::within_spread) within.push_back(pair + " " + ratio + ", target " + goal);
        }
      } else if (t > 0) {
        unmeasured.push_back(pair + ", target " + goal);
      }
      targets += t > 0;
      tables << "| " << (k == 1 ? cell(c.name) : "") << " | " << (k == 1 ? c.impls[0] : "") << " | "
             << (k == 1 ? show(ours, c.unit) : "") << " | " << c.impls[k] << " | " << show(ref, c.unit)
             << " | " << ratio << " | " << target << " |";
      if (with_before) {
        auto it = ratios_before.find({cell(c.name), c.impls[k]});
        tables << " " << (it != ratios_before.end() ? it->second : "") << " |";
      }
      tables << "\n";
    }
  }

  std::ofstream out(path);
  out << "# Performance\n\n"
      << "Written by `./build.sh bench` (program `bench/zkbench`, Google Benchmark) on " << now() << ".\n\n"
      << "Machine: " << machine() << (cpu.empty() ? "" : "; " + cpu) << "; load average " << machine_before
      << " at the start and " << load_average() << " at the end (1, 5 and 15 minutes). Compiler: "
#ifndef __clang__
      << "GCC "
#endif
      << __VERSION__ << ", {fmt} " << FMT_VERSION / 10000 << "." << FMT_VERSION / 100 % 100 << "."
      << FMT_VERSION % 100 << ". Repetitions: " << repetitions << " of every benchmark"
      << (interleaved ? ", in random order so that ours and the references share the machine's slow and fast "
                        "moments"
                      : "")
      << (repetitions > 1 ? "" : " (one run: no spreads)") << ".\n\n"
      << "Every case puts our implementation beside its references, measured in the same run. In-process "
         "cases are timed in CPU time; the preprocessors run as child processes and are timed by the CPU "
         "time they use (user + system), so the figures move less with the machine's load.\n\n"
      << "- Throughput: the median of the repetitions; in brackets its spread, the middle half of the "
         "repetitions (from the lower to the upper quartile).\n"
      << "- Ratio: ours ÷ reference (above 1: ours is faster), the ratio of the two medians; in brackets its "
         "spread, the middle half of the ratios of every repetition of ours to every repetition of the "
         "reference (the repetitions ran in random order, so no pairing of them is fairer than another).\n"
      << "- Target: the ratio that ours is meant to reach, and whether it did in this run: \"met\" when the "
         "ratio and its whole spread reach the target, \"**missed**\" when neither does, \"within spread\" "
         "when the target lies inside the ratio's spread: the margin between ratio and target is smaller "
         "than the spread, and this run does not decide.\n\n"
      << "## Targets in this run\n\n"
      << "- met: " << targets - missed.size() - within.size() - unmeasured.size() << " of " << targets
      << "\n";
  auto list = [&out](const char *what, const std::vector<std::string> &entries) {
    if (entries.empty()) return;
    out << "- " << what << ": " << entries.size() << "\n";
    for (const std::string &e : entries) out << "  - " << e << "\n";
  };
  list("**missed**", missed);
  list("within spread", within);
  list("not measured", unmeasured);
  out << tables.str();
  if (!before.empty())
    out << "\n" << kRunBefore << "\n\nThe report that this run replaced, as it was written.\n\n" << before;
  out << "\n" << notes;
}

} // namespace zk::bench
