// Line-length reader fed through its standard input.
#include "../run-program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(LineLength, ReportsTheCharactersOfTheFirstLine) {
  struct Case {
    const char *what;
    // A std::string with the s suffix keeps bytes after an embedded zero; from a plain literal,
    // "\0abc\n" would arrive as empty input.
    std::string input;
    // Characters before the first newline, zero byte or end of input, capped at 15: "ab\r\n" gives
    // 3, sixteen letters give 15.
    int length;
  };
  const Case cases[] = {
      {"five letters", "hello\n", 5},
      {"empty line", "\n", 0},
      {"empty input", "", 0},
      {"last line without newline", "abc", 3},
      {"only the first line", "ab\ncdefgh\n", 2},
      {"zero byte", "abc\0def\n"s, 3},
      {"zero byte first", "\0abc\n"s, 0},
      {"carriage return is a character", "ab\r\n", 3},
      {"exactly 15", "abcdefghijklmno\n", 15},
      {"exactly 15, no newline", "abcdefghijklmno", 15},
      {"16", "abcdefghijklmnop\n", 15},
      {"far longer, then another line", std::string(5000, 'x') + "\nshort\n", 15},
      {"zero byte beyond 15", "abcdefghijklmnopq\0r\n"s, 15},
  };
  for (const auto &c : cases) {
    auto r = zk::test::run_program(LINE_LENGTH, c.input);
    // A timeout ends the whole test, skipping the remaining cases; the checks below let the loop
    // go on.
    ASSERT_FALSE(r.timed_out) << c.what;
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED comes first.
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << c.what << ": status " << r.status;
    EXPECT_EQ(r.out, "The user inputted a line of " + std::to_string(c.length) + " characters\n") << c.what;
  }
}

} // namespace
