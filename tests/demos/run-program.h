// Starting a built program from a test: through the emulator when
// cross-compiling, never outliving the test, bounded in time.
#ifndef ZK_TESTS_DEMOS_RUN_PROGRAM_H
#define ZK_TESTS_DEMOS_RUN_PROGRAM_H

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zk::test {

using Clock = std::chrono::steady_clock;

// The words of ZK_EMULATOR, if any, then program.
inline std::vector<std::string> command_for(const std::string &program) {
  std::vector<std::string> words;
  std::istringstream emulator(ZK_EMULATOR);
  for (std::string w; emulator >> w;) words.push_back(w);
  words.push_back(program);
  return words;
}

// Starts command with standard input from in_fd and standard output to
// out_fd (-1 keeps the test's own); the child is killed if the test process
// dies first. Returns its process id, or -1.
inline pid_t spawn(const std::vector<std::string> &command, int in_fd, int out_fd) {
  std::vector<char *> argv;
  for (const auto &w : command) argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(nullptr);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  if (in_fd >= 0) dup2(in_fd, 0);
  if (out_fd >= 0) dup2(out_fd, 1);
  execvp(argv[0], argv.data());
  _exit(127);
}

struct Finished {
  int status = -1; // as waitpid reports it
  std::string out;
  bool timed_out = false;
};

// Runs program with input on its standard input until it ends or limit passes
// (then it is killed), and collects its standard output.
inline Finished run_program(const std::string &program, const std::string &input,
                            std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  Finished f;
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return f;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return f;
  }
  std::signal(SIGPIPE, SIG_IGN); // a program may stop reading before the input ends
  pid_t pid = spawn(command_for(program), in[0], out[1]);
  close(in[0]);
  close(out[1]);
  for (size_t done = 0; pid > 0 && done < input.size();) {
    ssize_t n = write(in[1], input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  close(in[1]);
  auto deadline = Clock::now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p = {out[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, int(left)) <= 0) {
      f.timed_out = true;
      break;
    }
    char buf[4096];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    f.out.append(buf, size_t(n));
  }
  close(out[0]);
  if (pid > 0) {
    if (f.timed_out) kill(pid, SIGKILL);
    waitpid(pid, &f.status, 0);
  }
  return f;
}

} // namespace zk::test

#endif
