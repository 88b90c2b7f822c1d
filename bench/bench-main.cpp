// The benchmark program: every case beside its reference in one run; with
// --report=FILE the median figures go into a Markdown report.
#include "bench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <unistd.h>

namespace {

// Shows the run on the console as usual and keeps every result for the report.
class Collector : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) kept.push_back(r);
    ConsoleReporter::ReportRuns(runs);
  }
  std::vector<Run> kept;
};

} // namespace

int main(int argc, char **argv) {
  std::string report;
  int repetitions = 1;
  bool interleaved = false;
  std::vector<char *> args;
  for (int i = 0; i < argc; i++) {
    if (std::strncmp(argv[i], "--report=", 9) == 0) {
      report = argv[i] + 9;
      continue;
    }
    if (std::strncmp(argv[i], "--benchmark_repetitions=", 24) == 0) repetitions = std::atoi(argv[i] + 24);
    if (std::strcmp(argv[i], "--benchmark_enable_random_interleaving=true") == 0) interleaved = true;
    args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;

  zk::bench::register_format_cases();
  zk::bench::register_stream_cases();
  zk::bench::register_utf_cases();
  zk::bench::register_cpp_cases();

  std::string before = zk::bench::load_average();
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  if (!report.empty()) {
    zk::bench::write_report(report, collector.kept, before, repetitions, interleaved);
    std::printf("report written to %s\n", report.c_str());
  }
  return 0;
}
