// The benchmark program: every case beside its reference in one run, on each
// CPU in turn; with --report=FILE the figures go into a Markdown report, and
// with --beside=FILE the ratios of the report FILE (the same cases built
// otherwise) go beside them.
#include "bench.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Shows the run on the console as usual and keeps every result for the report.
// With aggregates_only the console shows a benchmark's aggregates in place of
// its repetitions, as --benchmark_display_aggregates_only does, while the
// report still gets every repetition.
class Collector : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    std::vector<Run> shown;
    for (const Run &r : runs) {
      kept.push_back(r);
      // Without two good repetitions there are no aggregates to show instead.
      if (!aggregates_only || r.run_type == Run::RT_Aggregate || r.repetitions < 2 || r.error_occurred)
        shown.push_back(r);
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }
  std::vector<Run> kept;
  bool aggregates_only = false;
};

// The value of a Boolean option given as --name, --name=VALUE, read as
// Google Benchmark reads it; unset when arg is another option.
int bool_option(const char *arg, const char *name) {
  size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || (arg[n] != '\0' && arg[n] != '=')) return -1;
  std::string v = arg[n] == '=' ? arg + n + 1 : "";
  for (char &c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return !(v == "0" || v == "f" || v == "n" || v == "false" || v == "no" || v == "off");
}

} // namespace

int main(int argc, char **argv) {
  std::string report, beside;
  int repetitions = 1;
  bool interleaved = false, aggregates_only = false;
  Collector collector;
  std::vector<char *> args;
  for (int i = 0; i < argc; i++) {
    if (std::strncmp(argv[i], "--report=", 9) == 0) {
      report = argv[i] + 9;
      continue;
    }
    if (std::strncmp(argv[i], "--beside=", 9) == 0) {
      beside = argv[i] + 9;
      continue;
    }
    // The console's choice, taken here so that the report still sees every repetition.
    if (int on = bool_option(argv[i], "--benchmark_display_aggregates_only"); on >= 0) {
      collector.aggregates_only = on;
      continue;
    }
    if (int on = bool_option(argv[i], "--benchmark_report_aggregates_only"); on >= 0) aggregates_only = on;
    if (std::strncmp(argv[i], "--benchmark_repetitions=", 24) == 0) repetitions = std::atoi(argv[i] + 24);
    if (int on = bool_option(argv[i], "--benchmark_enable_random_interleaving"); on >= 0) interleaved = on;
    args.push_back(argv[i]);
  }
  if (!report.empty() && aggregates_only) {
    std::fprintf(stderr,
                 "%s: --report needs every repetition for the spreads, and "
                 "--benchmark_report_aggregates_only drops them: use "
                 "--benchmark_display_aggregates_only to show only the aggregates\n",
                 argv[0]);
    return 2;
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;

  zk::bench::register_format_cases();
  zk::bench::register_stream_cases();
  zk::bench::register_utf_cases();
  zk::bench::register_cpp_cases();

  std::string before = zk::bench::load_average();
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  if (!report.empty()) {
    zk::bench::write_report(report, collector.kept, before, repetitions, interleaved, beside);
    std::printf("report written to %s\n", report.c_str());
  }
  return 0;
}
