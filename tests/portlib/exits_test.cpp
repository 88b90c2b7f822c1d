// exits and exitcode: the status a message turns into, and exit handlers
// running, observed in child processes.
#include <portlib/portlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int handler_fd = -1;
void note_exit() {
  (void)!write(handler_fd, "h", 1);
}

// Runs exits(msg) in a child; returns its exit status, and whether the
// exit handler it registered ran.
int status_of(const char *msg, bool *handler_ran) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    handler_fd = fds[1];
    std::atexit(note_exit);
    exits(msg);
  }
  close(fds[1]);
  char c;
  *handler_ran = read(fds[0], &c, 1) == 1;
  close(fds[0]);
  int status;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Exits, StatusOfTheMessage) {
  struct Case {
    const char *msg;
    int status;
  };
  for (const Case &c : {Case{nullptr, 0}, Case{"", 0}, Case{"failed", 1}, Case{"main", 1}}) {
    bool ran = false;
    EXPECT_EQ(status_of(c.msg, &ran), c.status) << (c.msg ? c.msg : "null");
    EXPECT_TRUE(ran) << "exit handlers run";
  }
}

TEST(Exits, ExitcodeIsAFailureStatus) {
  EXPECT_EQ(exitcode("main"), 1);
  EXPECT_EQ(exitcode("x"), 1);
}

} // namespace
