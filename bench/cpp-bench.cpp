// The preprocessor case: zkcpp against cpp -traditional-cpp -P and gcc -E on
// a generated directive-heavy file, in lines per second. Each run is timed by
// the CPU time (user + system) that the child and its own children use.
#include "bench.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace zk::bench {
namespace {

constexpr int kLines = 200000;

const std::string &input() {
  static std::string path;
  if (path.empty()) {
    path = temp_dir() + "/directives.c";
    write_directive_file(path, kLines);
  }
  return path;
}

// Runs argv with its output to /dev/null; the CPU seconds it took, or a
// negative value when it could not run or failed.
double run(std::vector<std::string> argv) {
  std::vector<char *> args;
  for (auto &a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status;
  struct rusage ru;
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  auto secs = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return secs(ru.ru_utime) + secs(ru.ru_stime);
}

Impl command(const char *name, double target, std::vector<std::string> argv) {
  return {name,
          [=](benchmark::State &st) {
            std::vector<std::string> a = argv;
            a.push_back(input());
            for (auto _ : st) {
              double t = run(a);
              if (t < 0) {
                st.SkipWithError("the command failed");
                return;
              }
              // A run shorter than the clock's tick still counts as one tick.
              st.SetIterationTime(t > 0 ? t : 1e-3);
            }
            st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kLines);
          },
          target, true};
}

} // namespace

void register_cpp_cases() {
  describe_section("Preprocessor (200,000-line directive-heavy file)",
                   "a generated file of definitions, conditionals and macro calls; the child process runs on "
                   "the CPU its parent is pinned to");
  add_case("Preprocessor (200,000-line directive-heavy file)", "zkcpp", "lines",
           {command("zkcpp", 0, {ZKCPP_PATH}),
            command("cpp -traditional-cpp -P", 3.0, {"cpp", "-traditional-cpp", "-P"}),
            command("gcc -E", 6.5, {"gcc", "-E"})});
}

} // namespace zk::bench
