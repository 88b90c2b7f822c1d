// Bprint: formatting into the stream's own buffer, in order with Bputc, through whole-buffer writes.
#include "syscall-script.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

using biotest::Script;

// Checks that Bprint puts its text in the same buffer as Bputc, so that both come out in call
// order and reach the descriptor when the buffer overflows or the stream ends. A Script on the
// descriptor records the writes and can make one fail.
TEST(StreamPrint, FormatsInOrderWithOtherOutput) {
  biotest::TempFile f;
  Biobuf *b = Bopen(f.path().c_str(), O_WRONLY);
  ASSERT_NE(b, nullptr);
  Script s(Bfildes(b));
  Bputc(b, '[');
  EXPECT_EQ(Bprint(b, "%d %s", -42, "abc"), 7);
  Bputc(b, ']');
  EXPECT_EQ(Bbuffered(b), 9);
  EXPECT_EQ(s.writes(), 0);
  EXPECT_EQ(Bterm(b), 0);
  EXPECT_EQ(f.contents(), "[-42 abc]");
}

TEST(StreamPrint, OutputLongerThanTheBufferLeavesInWholeBuffers) {
  biotest::TempFile f;
  Biobuf *b = Bopen(f.path().c_str(), O_WRONLY);
  ASSERT_NE(b, nullptr);
  Script s(Bfildes(b));
  std::string text(2 * Bsize + 50, 'y');
  Bputc(b, '<');
  EXPECT_EQ(Bprint(b, "%s>", text.c_str()), static_cast<int>(text.size()) + 1);
  // The stream takes 1 + (2 * Bsize + 50) + 1 bytes, so two full buffers leave and 52 bytes stay.
  EXPECT_EQ(s.write_sizes(), (std::vector<long>{Bsize, Bsize}));
  EXPECT_EQ(Bbuffered(b), 52);
  EXPECT_EQ(Bterm(b), 0);
  EXPECT_EQ(f.contents(), "<" + text + ">");
}

TEST(StreamPrint, FailsOnAFailedWriteOrAStreamNotWriting) {
  int fd = biotest::open_null();
  Biobuf b;
  ASSERT_EQ(Binit(&b, fd, O_RDONLY), 0);
  EXPECT_EQ(Bprint(&b, "x"), -1);

  ASSERT_EQ(Binit(&b, fd, O_WRONLY), 0);
  Script s(fd);
  s.fail_write();
  // One byte more than the buffer holds, so Bprint itself has to write and meets the failure.
  std::string text(Bsize + 1, 'z');
  EXPECT_EQ(Bprint(&b, "%s", text.c_str()), -1);
  EXPECT_EQ(b.state, Binactive);
  // The scripted failure is used up; the inactive state alone refuses this call.
  EXPECT_EQ(Bprint(&b, "x"), -1);
  close(fd);
}

} // namespace
