// Case registration and the Markdown report of median figures.
#include "bench.h"

#include <cstdio>
#include <ctime>
#include <fmt/core.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/utsname.h>
#include <thread>

namespace zk::bench {
namespace {

std::vector<CaseInfo> registry;

// Median of the repetitions when there were several, else the one run.
const benchmark::BenchmarkReporter::Run *find_run(const std::vector<benchmark::BenchmarkReporter::Run> &runs,
                                                  const std::string &name) {
  const benchmark::BenchmarkReporter::Run *single = nullptr;
  for (const auto &r : runs) {
    if (r.run_name.function_name != name && r.run_name.str() != name) continue;
    if (r.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate) {
      if (r.aggregate_name == "median") return &r;
    } else if (single == nullptr) {
      single = &r;
    }
  }
  return single;
}

struct Rate {
  double value = 0; // per second
  bool bytes = false;
  bool ok = false;
  std::string error;
};

Rate rate_of(const benchmark::BenchmarkReporter::Run *r) {
  Rate x;
  if (r == nullptr) {
    x.error = "not run";
    return x;
  }
  if (r->error_occurred) {
    x.error = r->error_message;
    return x;
  }
  auto b = r->counters.find("bytes_per_second");
  auto i = r->counters.find("items_per_second");
  if (b != r->counters.end()) {
    x.value = b->second.value;
    x.bytes = true;
  } else if (i != r->counters.end()) {
    x.value = i->second.value;
  } else {
    x.error = "no throughput";
    return x;
  }
  x.ok = x.value > 0;
  return x;
}

std::string show(const Rate &r, const std::string &unit) {
  if (!r.ok) return r.error.empty() ? "-" : "(" + r.error + ")";
  char buf[64];
  if (r.bytes)
    std::snprintf(buf, sizeof buf, "%.2f GB/s", r.value / 1e9);
  else if (r.value >= 1e6)
    std::snprintf(buf, sizeof buf, "%.1f M %s/s", r.value / 1e6, unit.c_str());
  else
    std::snprintf(buf, sizeof buf, "%.0f k %s/s", r.value / 1e3, unit.c_str());
  return buf;
}

std::string text_file_contents(const char *path) {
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
    auto *b = benchmark::RegisterBenchmark(n.c_str(), impls[k].fn);
    if (impls[k].manual_time) b->UseManualTime();
    b->Unit(benchmark::kMicrosecond);
  }
  registry.push_back(std::move(c));
}

void write_report(const std::string &path, const std::vector<benchmark::BenchmarkReporter::Run> &runs,
                  const std::string &machine_before, int repetitions, bool interleaved) {
  std::ofstream out(path);
  struct utsname u;
  uname(&u);
  out << "# Performance\n\n"
      << "Written by `./build.sh bench` (program `bench/zkbench`, Google Benchmark) on " << now()
      << ". Every case puts our implementation beside its references, measured in the same run; each figure "
         "is the median of "
      << repetitions << " repetition" << (repetitions == 1 ? "" : "s")
      << (interleaved ? ", run in random order so that ours and the references share the machine's slow "
                        "and fast moments"
                      : "")
      << ". Ratio = ours ÷ reference (above 1: ours is faster). In-process cases are timed in CPU time; the "
         "preprocessors run as child processes and are timed by the CPU time they use (user + system), so "
         "the figures move less with the machine's load.\n\n"
      << "Machine: " << u.machine << ", " << std::thread::hardware_concurrency() << " cores, "
      << "load average " << machine_before << " at the start and " << load_average() << " at the end"
      << " (1, 5 and 15 minutes). Compiler: " << __VERSION__ << ", {fmt} " << FMT_VERSION / 10000 << "."
      << FMT_VERSION / 100 % 100 << "." << FMT_VERSION % 100 << ".\n\n";

  std::string section;
  for (const CaseInfo &c : registry) {
    if (c.section != section) {
      section = c.section;
      out << "\n## " << section << "\n\n"
          << "| Case | Ours | Throughput | Reference | Throughput | Ratio | Target |\n"
          << "|---|---|---|---|---|---|---|\n";
    }
    Rate ours = rate_of(find_run(runs, run_name(c, 0)));
    if (c.impls.size() == 1) {
      out << "| " << cell(c.name) << " | " << c.impls[0] << " | " << show(ours, c.unit) << " | | | | |\n";
      continue;
    }
    for (size_t k = 1; k < c.impls.size(); k++) {
      Rate ref = rate_of(find_run(runs, run_name(c, k)));
      std::string ratio = "-", target = "";
      if (ours.ok && ref.ok) {
        double q = ours.value / ref.value;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", q);
        ratio = buf;
        if (c.targets[k] > 0) {
          std::snprintf(buf, sizeof buf, "≥ %.2g: %s", c.targets[k],
                        q >= c.targets[k] ? "met" : "**missed**");
          target = buf;
        }
      } else if (c.targets[k] > 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "≥ %.2g", c.targets[k]);
        target = buf;
      }
      out << "| " << (k == 1 ? cell(c.name) : "") << " | " << (k == 1 ? c.impls[0] : "") << " | "
          << (k == 1 ? show(ours, c.unit) : "") << " | " << c.impls[k] << " | " << show(ref, c.unit) << " | "
          << ratio << " | " << target << " |\n";
    }
  }
  out << "\n" << text_file_contents(ZK_BENCH_NOTES);
}

} // namespace zk::bench
