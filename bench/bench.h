// Shared pieces of the benchmark program: case registration, the inputs made
// at run time, and the report.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace zk::bench {

// One implementation of a case. The first of a case is ours; every other is a
// reference, with the ratio (ours / reference) it is meant to reach, 0 for none.
struct Impl {
  std::string name;
  std::function<void(benchmark::State &)> fn;
  double target = 0;
  bool manual_time = false; // timed by SetIterationTime
};

// Registers the implementations of one case under a section of the report.
// unit names what one processed item is ("calls", "lines"); bytes are
// reported as GB/s when the implementations call SetBytesProcessed.
void add_case(const std::string &section, const std::string &name, const std::string &unit,
              std::vector<Impl> impls);

// Each file of cases registers them from one function, called by main.
void register_format_cases();
void register_stream_cases();
void register_utf_cases();
void register_cpp_cases();

// The temporary directory of this run (made on first use, removed at exit).
const std::string &temp_dir();

// Inputs made at run time: 64 MiB of text lines, ASCII or with 30 % of
// its characters multi-byte, as a file in the temporary directory and as a
// NUL-terminated string in memory.
const std::string &text_file(bool mixed);
const std::string &text_memory(bool mixed);
constexpr size_t kTextSize = 64u << 20;

// Writes the directive-heavy C file (directive-gen.cpp) of about lines lines.
void write_directive_file(const std::string &path, int lines);

// The load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
std::string load_average();

// Where the benchmarks run (cpu.cpp). On a virtual machine one CPU can run
// the same code far slower than another for minutes at a time, when it
// shares its core with another guest, and it slows some code (stores and
// reloads of memory) more than other code. Every case is therefore run
// pinned to each CPU the program may use, one after the other, and the
// report gives the ratios on each: a target is met only where it holds on
// all of them. allowed_cpus is empty when the program cannot tell.
std::vector<int> allowed_cpus();
bool pin_to_cpu(int cpu);

// The argument mix of a section's cases, for the line of conditions above
// its table.
void describe_section(const std::string &section, const std::string &arguments);

// The report: after the run, writes the median and spread of every case on
// every CPU and the verdict on each target, from every repetition in runs;
// interleaved says that the repetitions ran in random order. beside, when
// not empty, is the report of the same cases from another build (the
// distribution's flags): its ratios go beside ours and its verdicts count. The
// run in the report at path before, if any, is kept in it for comparison.
void write_report(const std::string &path, const std::vector<benchmark::BenchmarkReporter::Run> &runs,
                  const std::string &machine_before, int repetitions, bool interleaved,
                  const std::string &beside);

struct CaseInfo {
  std::string section, name, unit;
  std::vector<std::string> impls;
  std::vector<double> targets;
};
const std::vector<CaseInfo> &cases();
// The benchmark's name of implementation impl of c on cpu (-1: not pinned).
std::string run_name(const CaseInfo &c, size_t impl, int cpu);

} // namespace zk::bench
