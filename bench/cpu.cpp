// Where the benchmarks run: each run of a benchmark pinned to one CPU, every
// allowed CPU in turn, so that the report shows the case on each of them.
#include "bench.h"

#include <sched.h>

namespace zk::bench {

std::vector<int> allowed_cpus() {
  static std::vector<int> cpus = [] {
    std::vector<int> v;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return v;
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
      if (CPU_ISSET(cpu, &set)) v.push_back(cpu);
    return v;
  }();
  return cpus;
}

bool pin_to_cpu(int cpu) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}

} // namespace zk::bench
