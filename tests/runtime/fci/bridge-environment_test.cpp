// The environment service through its hook: creates, replaces, and leaves the
// environment alone when the platform refuses the name.
#include <fci/bridge.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

extern char **environ;

namespace {

std::vector<std::string> environment() {
  std::vector<std::string> v;
  for (char **e = environ; *e != nullptr; e++) v.emplace_back(*e);
  return v;
}

TEST(BridgeEnvironment, CreatesAndReplacesACopy) {
  char name[] = "ZK_FCI_SETENV_TEST", first[] = "first", second[] = "second";
  unsetenv(name);
  char *frame[2] = {name, first};
  libfci_setenv(frame);
  EXPECT_STREQ(getenv("ZK_FCI_SETENV_TEST"), "first");

  frame[1] = second;
  libfci_setenv(frame);
  EXPECT_STREQ(getenv("ZK_FCI_SETENV_TEST"), "second");

  // The environment holds its own copy, not the caller's strings.
  strcpy(second, "XXXXXX");
  name[0] = 'Q';
  EXPECT_STREQ(getenv("ZK_FCI_SETENV_TEST"), "second");
}

TEST(BridgeEnvironment, RefusedNameChangesNothing) {
  for (const char *bad : {"", "ZK_FCI=BAD"}) {
    SCOPED_TRACE(bad);
    std::string name = bad, value = "value";
    auto before = environment();
    char *frame[2] = {name.data(), value.data()};
    libfci_setenv(frame);
    EXPECT_EQ(environment(), before);
  }
}

} // namespace
