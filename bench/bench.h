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
// shares its core with another guest, and which one does changes during a
// run. keep_on_fastest_cpu moves the program to the fastest of the CPUs it
// may use and says so for the report (empty when it cannot move);
// move_to_fastest_cpu, called before every run of a benchmark, moves it
// again to whichever is fastest at that moment.
std::string keep_on_fastest_cpu();
void move_to_fastest_cpu();

// The report: after the run, writes the median and spread of every case and
// the verdict on each target, from every repetition in runs; cpu says on
// which CPUs the runs ran (empty: wherever the system put them), interleaved
// that the repetitions ran in random order. The run in the report at path before, if any, is kept in it
// for comparison.
void write_report(const std::string &path, const std::vector<benchmark::BenchmarkReporter::Run> &runs,
                  const std::string &machine_before, const std::string &cpu, int repetitions,
                  bool interleaved);

struct CaseInfo {
  std::string section, name, unit;
  std::vector<std::string> impls;
  std::vector<double> targets;
};
const std::vector<CaseInfo> &cases();
std::string run_name(const CaseInfo &c, size_t impl);

} // namespace zk::bench
