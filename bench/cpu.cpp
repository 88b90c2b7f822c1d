// Where the benchmarks run: on the fastest of the CPUs the program may use,
// chosen again before every run of a benchmark.
#include "bench.h"

#include <sched.h>

#include <chrono>
#include <cstdio>

namespace zk::bench {
namespace {

cpu_set_t allowed;
bool can_move = false;

// Seconds a fixed loop of stores and loads takes on the calling thread, the
// best of tries: a chain of arithmetic alone does not show a CPU that shares
// its core, memory traffic does.
double probe_seconds(int tries, long steps) {
  double best = 1e9;
  for (int t = 0; t < tries; t++) {
    auto start = std::chrono::steady_clock::now();
    volatile long x = 0;
    for (long i = 0; i < steps; i++) x = x + i;
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
    if (d.count() < best) best = d.count();
  }
  return best;
}

bool move_to(int cpu) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}

// Moves to the allowed CPU where the probe runs fastest; *spread gets the
// slowest probe's time over the fastest's.
int settle(int tries, long steps, double *spread) {
  int best = -1;
  double best_time = 0, slowest = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
    if (!CPU_ISSET(cpu, &allowed) || !move_to(cpu)) continue;
    double t = probe_seconds(tries, steps);
    if (best < 0 || t < best_time) {
      best = cpu;
      best_time = t;
    }
    if (t > slowest) slowest = t;
  }
  if (best >= 0) move_to(best);
  if (spread) *spread = best >= 0 ? slowest / best_time : 1;
  return best;
}

} // namespace

std::string keep_on_fastest_cpu() {
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return "";
  double spread;
  int cpu = settle(5, 20000000, &spread);
  if (cpu < 0) return "";
  can_move = true;
  char note[200];
  std::snprintf(
      note, sizeof note,
      "each run moved to the fastest of the %d CPUs allowed just before it (a short loop of stores and "
      "loads timed on each); at the start the slowest took %.2f× the fastest's time",
      CPU_COUNT(&allowed), spread);
  return note;
}

void move_to_fastest_cpu() {
  if (can_move) settle(2, 2000000, nullptr);
}

} // namespace zk::bench
