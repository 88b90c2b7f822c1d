// The library's main: a program with only zkmain gets it, zkmain sees the
// arguments, and the program ends with exits("main") when zkmain returns.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

std::string run(const std::string &args, int *status) {
  std::string cmd = std::string(ZK_EMULATOR) + " " ZK_MAIN_HELPER " " + args;
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "popen failed";
  std::string out;
  char buf[256];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int st = pclose(p);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

TEST(Main, CallsZkmainThenExits) {
  struct Case {
    const char *args, *out;
    int status;
  };
  for (const Case &c : {Case{"", "zkmain 1 -\n", 1}, Case{"returns x", "zkmain 3 returns\n", 1},
                        Case{"clean", "zkmain 2 clean\n", 0}, Case{"fail", "zkmain 2 fail\n", 1}}) {
    int status = -1;
    EXPECT_EQ(run(c.args, &status), c.out) << c.args;
    EXPECT_EQ(status, c.status) << c.args;
  }
}

} // namespace
