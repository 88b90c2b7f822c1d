// GoogleTest entry point, compiled into every test program: a test defines
// its own main, so the library's main (which calls zkmain) is never pulled in.
#include <gtest/gtest.h>

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
