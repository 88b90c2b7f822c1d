// Boffset and Bbuffered: the logical position and the buffered count in every state, with their messages.
#include "syscall-script.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

using biotest::Script;
using biotest::StderrCapture;

// Follows the position a stream reports while bytes enter and leave its buffer, over /dev/null
// with the reads and the short write scripted. When writing, waiting bytes count as already
// passed; when reading, buffered bytes count only once they are taken or dropped. An inactive or
// unknown state gives position -1 and a buffered count of 0.
class StreamPosition : public testing::Test {
protected:
  void SetUp() override { fd = biotest::open_null(); }
  void TearDown() override { close(fd); }
  int fd = -1;
  Biobuf b;
};

TEST_F(StreamPosition, WritingCountsWaitingBytes) {
  ASSERT_EQ(Binit(&b, fd, O_WRONLY), 0);
  // A start other than 0 shows that the waiting byte is added to offset: 1000 + 1 = 1001. The
  // flush moves that byte into offset, so the sum stays the same.
  b.offset = 1000;
  EXPECT_EQ(Bputc(&b, 'x'), 0);
  EXPECT_EQ(Bbuffered(&b), 1);
  EXPECT_EQ(Boffset(&b), 1001);
  EXPECT_EQ(Bflush(&b), 0);
  EXPECT_EQ(Bbuffered(&b), 0);
  EXPECT_EQ(Boffset(&b), 1001);
}

TEST_F(StreamPosition, ReadingCountsBytesNotTaken) {
  ASSERT_EQ(Binit(&b, fd, O_RDONLY), 0);
  Script s(fd);
  s.deliver(300).eof();
  for (int i = 0; i < 200; i++) ASSERT_GE(Bgetc(&b), 0);
  EXPECT_EQ(Bbuffered(&b), 100);
  EXPECT_EQ(Boffset(&b), 200);
  EXPECT_EQ(Bflush(&b), 0); // drops the 100 bytes: the position moves past them
  EXPECT_EQ(Bbuffered(&b), 0);
  EXPECT_EQ(Boffset(&b), 300);
  EXPECT_EQ(Bgetc(&b), Beof);
  EXPECT_EQ(b.state, Bracteof);
  EXPECT_EQ(Boffset(&b), 300);
  EXPECT_EQ(Bbuffered(&b), 0);
}

TEST_F(StreamPosition, AShortWriteLeavesAStreamThatHasNoPosition) {
  ASSERT_EQ(Binit(&b, fd, O_WRONLY), 0);
  Script s(fd);
  s.short_write(3);
  for (int i = 0; i < 10; i++) Bputc(&b, 'x');
  EXPECT_EQ(Bflush(&b), Beof);
  EXPECT_EQ(b.state, Binactive);
  EXPECT_EQ(b.ocount, 0);
  StderrCapture err;
  EXPECT_EQ(Bbuffered(&b), 0);
  EXPECT_EQ(err.text(), ""); // inactive is a known state
  EXPECT_EQ(Boffset(&b), -1);
  // The capture returns everything since it began, so the empty text above shows that this message
  // comes from Boffset.
  EXPECT_EQ(err.text(), "Boffset: unknown state 0\n");
}

TEST_F(StreamPosition, UnknownStatesAreReported) {
  ASSERT_EQ(Binit(&b, fd, O_RDONLY), 0);
  b.state = Bend;
  StderrCapture err;
  EXPECT_EQ(Bbuffered(&b), 0);
  EXPECT_EQ(Boffset(&b), -1);
  EXPECT_EQ(Bflush(&b), Beof); // silently
  EXPECT_EQ(err.text(), "Bbuffered: unknown state 4\nBoffset: unknown state 4\n");
}

} // namespace
