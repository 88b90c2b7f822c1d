// Bgetd: numbers scanned from the stream, the byte that ends them, end of input.
#include "syscall-script.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

struct NumberCase {
  const char *input; // followed by end of input
  int result;
  double value; // stored when result is 1
  int next;     // the next byte, or Beof
};

TEST(NumberInput, ScansAndPushesBackTheByteThatEndsTheNumber) {
  const double untouched = 777;
  const NumberCase cases[] = {
      {"12.5 x", 1, 12.5, ' '},   {"  -12.5e-1x", 1, -1.25, 'x'},
      {"7\n", 1, 7, '\n'},        {"q", 1, 0, 'q'},             // no digits: the scanner's zero
      {"\n5", 1, 0, '\n'},                                      // a newline is not skipped
      {"42", 1, 42, Beof},                                      // a number that ends the input is kept
      {"0", 1, 0, Beof},          {"-9", 1, -9, Beof},          // the lowest and highest digit count too
      {"-1.5e-", 1, -1.5, Beof},                                // the exponent mark is used up
      {"", -1, untouched, Beof},  {" \t", -1, untouched, Beof}, // the end before any digit
      {"-", -1, untouched, Beof},
  };
  int fd = biotest::open_null();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.input);
    Biobuf b;
    ASSERT_EQ(Binit(&b, fd, O_RDONLY), 0);
    biotest::Script s(fd);
    s.deliver(c.input).eof().eof();
    double d = untouched;
    EXPECT_EQ(Bgetd(&b, &d), c.result);
    EXPECT_EQ(d, c.value);
    if (c.result == 1) {
      EXPECT_EQ(Bgetc(&b), c.next);
    }
  }
  close(fd);
}

TEST(NumberInput, NumbersInARow) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  std::string text = "1 2.5\t-3e2 4x";
  ASSERT_EQ(write(p[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(p[1]);
  Biobuf b;
  ASSERT_EQ(Binit(&b, p[0], O_RDONLY), 0);
  double got[4];
  for (double &d : got) ASSERT_EQ(Bgetd(&b, &d), 1);
  EXPECT_EQ(got[0], 1);
  EXPECT_EQ(got[1], 2.5);
  EXPECT_EQ(got[2], -300);
  EXPECT_EQ(got[3], 4);
  EXPECT_EQ(Bgetc(&b), 'x');
  close(p[0]);
}

TEST(NumberInput, TheLastNumberOfAFileIsKeptAndTheEndFollows) {
  biotest::TempFile f("1.5 42");
  Biobuf *b = Bopen(f.path().c_str(), O_RDONLY);
  ASSERT_NE(b, nullptr);
  double d = 0;
  EXPECT_EQ(Bgetd(b, &d), 1);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(Bgetd(b, &d), 1);
  EXPECT_EQ(d, 42);
  d = 777;
  EXPECT_EQ(Bgetd(b, &d), -1);
  EXPECT_EQ(d, 777);
  EXPECT_EQ(Bterm(b), 0);
}

} // namespace
