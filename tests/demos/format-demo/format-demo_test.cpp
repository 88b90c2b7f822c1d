// The format demonstration prints its 33 lines, byte for byte as in the
// checked-in expected file, whatever its arguments, and ends through exits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

// Runs the demonstration (through the emulator when there is one); returns
// its standard output and stores its exit status.
std::string run(const std::string &args, int *status) {
  std::string cmd = std::string(ZK_EMULATOR) + " " ZK_BINARY_DIR "/demos/format-demo/format-demo " + args;
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "popen failed";
  std::string out;
  char buf[512];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  *status = pclose(p);
  return out;
}

std::string expected() {
  std::ifstream in(ZK_SOURCE_DIR "/tests/demos/format-demo/expected.txt", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(FormatDemo, PrintsTheExpectedLinesWithAndWithoutArguments) {
  std::string want = expected();
  ASSERT_EQ(std::count(want.begin(), want.end(), '\n'), 33);
  for (const char *args : {"", "one two", "-x --help"}) {
    int status = -1;
    EXPECT_EQ(run(args, &status), want) << "arguments: " << args;
    // zkmain returns, so the library's main ends with exits("main").
    ASSERT_TRUE(WIFEXITED(status)) << args;
    EXPECT_EQ(WEXITSTATUS(status), 1) << args;
  }
}

} // namespace
