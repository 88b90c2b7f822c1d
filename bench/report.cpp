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

// Filled by add_case in the order of registration and walked in that order by write_report, which
// starts a new heading and table whenever the section differs from the case before. The cases of
// one section therefore have to be registered next to each other, or the section appears twice.
std::vector<CaseInfo> registry;
// Keyed by the section's exact text, so describe_section and add_case must be given the same
// string. A section without an entry only loses that part of its conditions line.
std::map<std::string, std::string> section_arguments;

// The CPUs every case runs on: each allowed one, or -1 (wherever the system
// puts it) when they are not known.
std::vector<int> run_cpus() {
  // allowed_cpus asks the system once and keeps the answer. That matters because pin_to_cpu
  // narrows the process's own mask during the run: a fresh query in write_report would see only
  // the last CPU and miss the results of the others.
  std::vector<int> cpus = allowed_cpus();
  if (cpus.empty()) cpus.push_back(-1);
  return cpus;
}

// How this program's libraries were built and linked.
std::string built_with() {
  return std::string("`") + ZK_BENCH_FLAGS + "` (build type " + ZK_BENCH_BUILD_TYPE + ")" + ZK_BENCH_LINKED;
}

std::string cpu_label(int cpu) {
  return cpu < 0 ? "any CPU" : "CPU " + std::to_string(cpu);
}

// The throughput of one implementation in each repetition, per second.
struct Sample {
  // Either bytes per second or items per second, as the bytes flag tells. After sample_of, error
  // is set exactly when values is empty, so ok() decides which of the two to read.
  std::vector<double> values;
  bool bytes = false;
  std::string error;
  bool ok() const { return !values.empty(); }
};

// Collects the results of one benchmark by the name that run_name built. The function name is
// compared as well as the full name because Google Benchmark appends parts such as "/manual_time"
// to the full one.
Sample sample_of(const std::vector<Run> &runs, const std::string &name) {
  Sample s;
  for (const Run &r : runs) {
    // Aggregates carry the same function name as the repetitions; counting them would mix means
    // and deviations into the values.
    if (r.run_type != Run::RT_Iteration) continue;
    if (r.run_name.function_name != name && r.run_name.str() != name) continue;
    if (r.error_occurred) {
      s.error = r.error_message;
      continue;
    }
    auto b = r.counters.find("bytes_per_second");
    auto i = r.counters.find("items_per_second");
    // An implementation that sets both counters is reported by its bytes. The rates come from
    // SetBytesProcessed and SetItemsProcessed, and a case that calls neither ends up as "no
    // throughput".
    double v = b != r.counters.end() ? b->second.value : i != r.counters.end() ? i->second.value : 0;
    // Only positive rates get through, which the divisions in the ratios and in the "slower" note
    // depend on.
    if (v <= 0) {
      s.error = "no throughput";
      continue;
    }
    s.values.push_back(v);
    s.bytes = b != r.counters.end();
  }
  // A repetition that failed makes the others suspect too.
  if (!s.error.empty()) s.values.clear();
  // Nothing matched the name, for example because a filter on the command line left the benchmark
  // out.
  if (s.values.empty() && s.error.empty()) s.error = "not run";
  return s;
}

// "median unit (low–high)", the spread only when there were several
// repetitions.
std::string with_spread(const Spread &f, int decimals, bool several, double scale = 1,
                        const std::string &unit = "") {
  // The scale divides the median and both ends alike. A median of 2.5e9 between 2.4e9 and 2.6e9,
  // with scale 1e9, two decimals and " GB/s", gives "2.50 GB/s (2.40–2.60)". Ratios are written in
  // this form too, and parse_spread reads such cells back from the report given as beside, so a
  // change of format here must suit it.
  std::string s = fmt::format("{:.{}f}{}", f.median / scale, decimals, unit);
  if (several) s += fmt::format(" ({:.{}f}–{:.{}f})", f.low / scale, decimals, f.high / scale, decimals);
  return s;
}

// A throughput, with its spread when asked, all in the scale its median
// reads best in.
std::string show(const Sample &s, const std::string &unit, bool with_range) {
  if (!s.ok()) return "(" + s.error + ")";
  Spread f = spread_of(s.values);
  bool several = with_range && s.values.size() > 1;
  if (s.bytes) return with_spread(f, 2, several, 1e9, " GB/s");
  // The median alone picks the scale, so the ends of the spread stay comparable with it: 3,200,000
  // calls a second read "3.2 M calls/s", 450,000 read "450 k calls/s".
  if (f.median >= 1e6) return with_spread(f, 1, several, 1e6, " M " + unit + "/s");
  return with_spread(f, 0, several, 1e3, " k " + unit + "/s");
}

// A file that cannot be opened gives an empty string and no error, so a first report with nothing
// at its path needs no special case.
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
      // Skips the colon and the space after it. The length check keeps substr from throwing on a
      // line that ends at the colon. The first CPU's entry stands for the whole machine.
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

// Gives just the two separating spaces when /proc/loadavg cannot be read.
std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// The key that ties a result to its case: add_case registers under it and write_report searches by
// it. Two cases with the same section and name would have their repetitions pooled. An example is
// "Heap strings and descriptors: smprint four-verb line … | asprintf | CPU 1"; the last part is
// left out for a CPU of -1.
std::string run_name(const CaseInfo &c, size_t impl, int cpu) {
  return c.section + ": " + c.name + " | " + c.impls[impl] + (cpu < 0 ? "" : " | CPU " + std::to_string(cpu));
}

// A later add_case may move the elements, so references to single cases should not be held across
// registrations.
const std::vector<CaseInfo> &cases() {
  return registry;
}

void describe_section(const std::string &section, const std::string &arguments) {
  section_arguments[section] = arguments;
}

// Registers one benchmark for each pair of CPU and implementation, with all implementations on one
// CPU before the next CPU: three implementations on two CPUs make six benchmarks. The names and
// targets in CaseInfo share the index of impls, and index 0 is ours.
void add_case(const std::string &section, const std::string &name, const std::string &unit,
              std::vector<Impl> impls) {
  CaseInfo c{section, name, unit, {}, {}};
  for (const Impl &i : impls) {
    c.impls.push_back(i.name);
    c.targets.push_back(i.target);
  }
  for (int cpu : run_cpus()) {
    for (size_t k = 0; k < impls.size(); k++) {
      std::string n = run_name(c, k, cpu);
      // The function is copied into the closure because impls is gone by the time the benchmark
      // runs. Pinning happens inside the run, as registration only queues the work, and child
      // processes inherit it.
      auto *b = benchmark::RegisterBenchmark(n.c_str(), [fn = impls[k].fn, cpu](benchmark::State &st) {
        if (cpu >= 0 && !pin_to_cpu(cpu)) {
          // The error reaches sample_of with the result, so the report shows this text in place of
          // a throughput and gives no ratio for the CPU.
          st.SkipWithError("cannot run on this CPU");
          return;
        }
        fn(st);
      });
      // Makes the rates follow the times given to SetIterationTime; the parent's own clock would
      // not count the CPU time of a child process.
      if (impls[k].manual_time) b->UseManualTime();
      b->Unit(benchmark::kMicrosecond);
    }
  }
  // Moved only now, since run_name reads c throughout the loops above.
  registry.push_back(std::move(c));
}

void write_report(const std::string &path, const std::vector<Run> &runs, const std::string &machine_before,
                  int repetitions, bool interleaved, const std::string &beside) {
  std::string notes = text_file_contents(ZK_BENCH_NOTES);
  // The old report has to be read before the output stream below opens the same path and truncates
  // it.
  std::string before = earlier_run(text_file_contents(path), notes);
  auto ratios_before = ratios_in(before);
  bool with_before = !ratios_before.empty(); // a column for them
  std::string beside_text = beside.empty() ? "" : text_file_contents(beside);
  RatioCells other = ratio_cells_in(earlier_run(beside_text, notes));
  std::string other_flags = built_with_in(beside_text);
  bool with_other = !other.cells.empty();
  std::vector<int> cpus = run_cpus();
  bool several = repetitions > 1;

  // The tables first: the summary above them counts their verdicts.
  std::ostringstream tables;
  std::vector<std::string> missed, within, unmeasured;
  // Each target adds at most one entry to the three lists, and the number met is what remains: of
  // 20 targets with 2 missed, 3 within spread and 1 unmeasured, 14 are met.
  int targets = 0;
  std::string section;
  for (const CaseInfo &c : registry) {
    if (c.section != section) {
      section = c.section;
      std::string where;
      for (int cpu : cpus) where += (where.empty() ? "" : ", then ") + cpu_label(cpu);
      auto args = section_arguments.find(section);
      tables << "\n## " << section << "\n\n"
             << "Conditions: libraries built with " << built_with()
             << (with_other ? "; beside them the ratios of the same cases with the libraries built with " +
                                  other_flags
                            : "")
             << "; each case pinned to " << where << " in turn"
             << (args != section_arguments.end() ? "; " + args->second : "") << ".\n\n"
             << "| Case | Ours | Throughput | Reference | Throughput |";
      for (int cpu : cpus) tables << " " << ratio_header(cpu_label(cpu)) << " |";
      tables << " Target |";
      if (with_other)
        for (const std::string &cpu : other.cpus)
          tables << " At distribution flags" << (cpu.empty() ? "" : ", " + cpu) << " |";
      tables << (with_before ? " Ratio in the run before |" : "") << "\n|";
      // Six fixed columns plus the optional ones: two CPUs and an earlier run make 6 + 2 + 1 = 9.
      // A new column must be added to the header, this count, the row of a case without references
      // and the ordinary row.
      size_t columns = 6 + cpus.size() + (with_other ? other.cpus.size() : 0) + with_before;
      for (size_t k = 0; k < columns; k++) tables << "---|";
      tables << "\n";
    }
    // Every implementation's throughputs on each CPU, and the slower CPU.
    std::vector<std::vector<Sample>> samples(c.impls.size());
    // samples[k][i] belongs to implementation k on cpus[i].
    for (size_t k = 0; k < c.impls.size(); k++)
      for (int cpu : cpus) samples[k].push_back(sample_of(runs, run_name(c, k, cpu)));
    auto throughputs = [&](size_t k) {
      std::string t;
      double fastest = 0, slowest = 0;
      size_t slow = 0;
      for (size_t i = 0; i < cpus.size(); i++) {
        const Sample &s = samples[k][i];
        t += (i ? " · " : "") + show(s, c.unit, false);
        if (!s.ok()) continue;
        double m = spread_of(s.values).median;
        // Zero means "none yet", which works because every median is positive. Medians of 4.0 and
        // 2.5 on CPU 0 and CPU 1 give "(CPU 1 1.60× slower)".
        if (fastest == 0 || m > fastest) fastest = m;
        if (slowest == 0 || m < slowest) {
          slowest = m;
          slow = i;
        }
      }
      if (cpus.size() > 1 && slowest > 0)
        t += fmt::format(" ({} {:.2f}× slower)", cpu_label(cpus[slow]), fastest / slowest);
      return t;
    };
    // Without a reference there is no ratio or target; the empty cells keep the row as wide as the
    // header.
    if (c.impls.size() == 1) {
      tables << "| " << cell(c.name) << " | " << c.impls[0] << " | " << throughputs(0) << " | | |";
      for (size_t i = 0; i < cpus.size(); i++) tables << " |";
      tables << " |";
      if (with_other)
        for (size_t i = 0; i < other.cpus.size(); i++) tables << " |";
      tables << (with_before ? " |" : "") << "\n";
      continue;
    }
    for (size_t k = 1; k < c.impls.size(); k++) {
      double t = c.targets[k];
      std::string goal = t > 0 ? fmt::format("≥ {:.2g}", t) : "";
      std::string pair = c.name + ": " + c.impls[0] + " ÷ " + c.impls[k];
      tables << "| " << (k == 1 ? cell(c.name) : "") << " | " << (k == 1 ? c.impls[0] : "") << " | "
             << (k == 1 ? throughputs(0) : "") << " | " << c.impls[k] << " | " << throughputs(k) << " |";
      // The ratio on each CPU, here and in the other build, and the verdict over all of them.
      std::vector<Verdict> verdicts;
      std::vector<std::string> shown; // "CPU 1 2.41 (…)" for the summary
      bool unmeasured_here = false;
      for (size_t i = 0; i < cpus.size(); i++) {
        const Sample &ours = samples[0][i], &ref = samples[k][i];
        std::string ratio = "-";
        if (ours.ok() && ref.ok()) {
          Spread r = ratio_of(ours.values, ref.values);
          // The spread is shown once there is more than one pair of repetitions: five of each make
          // 25 ratios, one of each makes a single ratio.
          ratio = with_spread(r, 2, ours.values.size() * ref.values.size() > 1);
          verdicts.push_back(verdict(r, t));
          shown.push_back(cpu_label(cpus[i]) + " " + ratio);
        } else {
          unmeasured_here = true;
        }
        tables << " " << ratio << " |";
      }
      std::vector<std::string> other_cells;
      if (with_other) {
        // The name is looked up as it stands in the table, with its '|' escaped.
        auto it = other.cells.find({cell(c.name), c.impls[k]});
        for (size_t i = 0; i < other.cpus.size(); i++) {
          std::string r = it != other.cells.end() ? it->second[i] : "";
          Spread s;
          // A missing or unreadable cell counts as unmeasured, just like a failed run here.
          if (parse_spread(r, &s)) {
            verdicts.push_back(verdict(s, t));
            shown.push_back((other.cpus[i].empty() ? "" : other.cpus[i] + " ") + r + " at distribution flags");
          } else {
            unmeasured_here = true;
          }
          other_cells.push_back(r.empty() ? "-" : r);
        }
      }
      std::string target = goal;
      // Verdicts are also worked out for references without a target, but they are used only here.
      if (t > 0) {
        targets++;
        std::string runs_shown;
        for (const std::string &r : shown) runs_shown += (runs_shown.empty() ? "" : "; ") + r;
        if (unmeasured_here && verdicts.empty()) {
          unmeasured.push_back(pair + ", target " + goal);
          target += ": not measured";
        } else {
          Verdict v = combined(verdicts);
          // A partly measured target cannot count as met: met on CPU 0 with CPU 1 failed becomes
          // "within spread". A miss stands, whatever was not measured.
          if (v == Verdict::met && unmeasured_here) v = Verdict::within_spread;
          target += v == Verdict::met ? ": met" : v == Verdict::missed ? ": **missed**" : ": within spread";
          if (v == Verdict::missed) missed.push_back(pair + ": " + runs_shown + "; target " + goal);
          if (v == Verdict::within_spread) within.push_back(pair + ": " + runs_shown + "; target " + goal);
        }
      }
      tables << " " << target << " |";
      for (const std::string &r : other_cells) tables << " " << r << " |";
      if (with_before) {
        auto it = ratios_before.find({cell(c.name), c.impls[k]});
        tables << " " << (it != ratios_before.end() ? it->second : "") << " |";
      }
      tables << "\n";
    }
  }

  std::string where;
  for (int cpu : cpus) where += (where.empty() ? "" : ", then ") + cpu_label(cpu);
  // Truncates the old report, whose text is already held in before.
  std::ofstream out(path);
  out << "# Performance\n\n"
      << "Written by `./build.sh bench` (program `bench/zkbench`, Google Benchmark) on " << now() << ".\n\n"
      << kBuiltWith << built_with() << "\n\n"
      << "Machine: " << machine() << "; every case ran pinned to " << where << "; load average "
      << machine_before << " at the start and " << load_average()
      << " at the end (1, 5 and 15 minutes). Compiler: "
#ifndef __clang__
      << "GCC "
#endif
      << __VERSION__ << ", {fmt} " << FMT_VERSION / 10000 << "." << FMT_VERSION / 100 % 100 << "."
      << FMT_VERSION % 100 << ". Repetitions: " << repetitions << " of every benchmark on every CPU"
      << (interleaved ? ", in random order so that ours and the references share the machine's slow and fast "
                        "moments"
                      : "")
      << (several ? "" : " (one run: no spreads)") << ".\n\n"
      << "Every case puts our implementation beside its references, measured in the same run on the same CPU. "
         "In-process cases are timed in CPU time; the preprocessors run as child processes and are timed by "
         "the CPU time they use (user + system), so the figures move less with the machine's load.\n\n"
      << "- Throughput: the median of the repetitions on each CPU, separated by ·, and which CPU ran it "
         "slower and by how much.\n"
      << "- Ratio on a CPU: ours ÷ reference there (above 1: ours is faster), the ratio of the two medians; "
         "in brackets its spread, the middle half of the ratios of every repetition of ours to every "
         "repetition of the reference (the repetitions ran in random order, so no pairing of them is fairer "
         "than another).\n"
      << (with_other ? "- At distribution flags: the same ratios from the run of the libraries built as a "
                       "distribution builds them (" +
                           other_flags + ").\n"
                     : "")
      << "- Target: the ratio that ours is meant to reach, and whether it did in this run, judged on every CPU"
      << (with_other ? " and at both sets of flags" : "")
      << ": \"met\" when every ratio and its whole spread reach the target, \"**missed**\" when one of them "
         "and its whole spread fall short, \"within spread\" otherwise: the margin between a ratio and the "
         "target is smaller than its spread, and this run does not decide.\n\n"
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
  // Written after the summary although built first, because the counts above come from building
  // it.
  out << tables.str();
  if (!before.empty())
    out << "\n" << kRunBefore << "\n\nThe report that this run replaced, as it was written.\n\n" << before;
  out << "\n" << notes;
}

} // namespace zk::bench
