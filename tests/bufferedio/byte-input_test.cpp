// Bgetc and Bungetc: refill placement, end of file, push-back, failed reads.
#include "syscall-script.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

using biotest::pattern;
using biotest::Script;

using ByteInput = biotest::NullStream<O_RDONLY>;

TEST_F(ByteInput, RefillPlacesDataAtTheEndOfTheBuffer) {
  Script s(fd);
  s.deliver(10).deliver(Bsize).deliver(3);
  ASSERT_EQ(Bgetc(&b), pattern(0));
  EXPECT_EQ(b.gbuf, b.ebuf - 10);
  // icount is minus the number of unread bytes and climbs to 0, while gbuf stays at the start of
  // the refill. offset counts what was read from the descriptor, so offset + icount, here 10 - 9 =
  // 1, is the reader's position.
  EXPECT_EQ(b.icount, -9);
  EXPECT_EQ(b.offset, 10);
  for (int i = 1; i < 10; i++) ASSERT_EQ(Bgetc(&b), pattern(i)) << i;
  EXPECT_EQ(s.reads(), 1);

  ASSERT_EQ(Bgetc(&b), pattern(10)); // a full refill starts at bbuf
  EXPECT_EQ(b.gbuf, b.bbuf);
  EXPECT_EQ(b.icount, -Bsize + 1);
  EXPECT_EQ(b.offset, 10 + Bsize);
  for (int i = 11; i < 10 + Bsize; i++) ASSERT_EQ(Bgetc(&b), pattern(i)) << i;

  ASSERT_EQ(Bgetc(&b), pattern(10 + Bsize));
  EXPECT_EQ(b.gbuf, b.ebuf - 3);
  EXPECT_EQ(b.offset, 13 + Bsize);
  EXPECT_EQ(s.reads(), 3);
}

TEST_F(ByteInput, EndOfFileIsReportedTwiceThenReadAgain) {
  Script s(fd);
  s.deliver("ab").eof().deliver("c");
  EXPECT_EQ(Bgetc(&b), 'a');
  EXPECT_EQ(Bgetc(&b), 'b');
  // This Beof comes from a read and leaves the state at Bracteof. The next comes from that state
  // alone and re-arms the stream, so only the third call reads again.
  EXPECT_EQ(Bgetc(&b), Beof);
  EXPECT_EQ(b.state, Bracteof);
  EXPECT_EQ(b.icount, 0);
  EXPECT_EQ(b.offset, 2);
  EXPECT_EQ(s.reads(), 2);
  EXPECT_EQ(Bgetc(&b), Beof);
  EXPECT_EQ(b.state, Bractive);
  EXPECT_EQ(s.reads(), 2); // the second report reads nothing
  EXPECT_EQ(Bgetc(&b), 'c');
  EXPECT_EQ(s.reads(), 3);
}

TEST_F(ByteInput, PushBackAfterEndOfFileGivesTheLastByteAgain) {
  Script s(fd);
  s.deliver("xyz").eof();
  for (char c : std::string("xyz")) ASSERT_EQ(Bgetc(&b), c);
  ASSERT_EQ(Bgetc(&b), Beof);
  // The empty read left the old bytes in place, so 'z' can be taken back. Doing so also cancels
  // the second end-of-file report.
  EXPECT_EQ(Bungetc(&b), 1);
  EXPECT_EQ(b.state, Bractive);
  EXPECT_EQ(Bgetc(&b), 'z');
}

// After a refill the bytes taken since it and Bungetsize more can be pushed
// back, whether the refills were short or filled the buffer.
TEST_F(ByteInput, PushBackReachesAcrossARefill) {
  for (int first : {6, int(Bsize)}) {
    for (int second : {2, int(Bsize)}) {
      SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
      ASSERT_EQ(Binit(&b, fd, O_RDONLY), 0);
      Script s(fd);
      s.deliver(first).deliver(second);
      // Taking first + 1 bytes consumes one byte of the second refill. The push-backs return that
      // one and then Bungetsize bytes of the first, so first must not be smaller than Bungetsize.
      for (int i = 0; i <= first; i++) ASSERT_EQ(Bgetc(&b), pattern(i));
      for (int i = 0; i < 1 + Bungetsize; i++) ASSERT_EQ(Bungetc(&b), 1);
      for (int i = first - Bungetsize; i < first + second; i++) ASSERT_EQ(Bgetc(&b), pattern(i)) << i;
      EXPECT_EQ(s.reads(), 2);
    }
  }
}

TEST_F(ByteInput, PushBackStopsAtTheEndOfTheStorage) {
  Script s(fd);
  s.deliver(Bsize);
  ASSERT_EQ(Bgetc(&b), pattern(0));
  // Only one byte has been taken, yet Bungetsize more push-backs succeed: the limit is the room in
  // front of the buffer, not the count of bytes taken. The refused call leaves icount as it was.
  for (int i = 0; i < 1 + Bungetsize; i++) ASSERT_EQ(Bungetc(&b), 1);
  EXPECT_EQ(Bungetc(&b), Beof);
  EXPECT_EQ(b.icount, -(Bsize + Bungetsize));
}

TEST_F(ByteInput, AFailedReadStopsTheStream) {
  Script s(fd);
  // The last step must stay unused: after the failure neither Bgetc nor Bungetc works, and the
  // read count stays at 2.
  s.deliver("a").fail_read().deliver("b");
  EXPECT_EQ(Bgetc(&b), 'a');
  EXPECT_EQ(Bgetc(&b), Beof);
  EXPECT_EQ(b.state, Binactive);
  EXPECT_EQ(b.offset, 1);
  EXPECT_EQ(Bgetc(&b), Beof);
  EXPECT_EQ(Bungetc(&b), Beof);
  EXPECT_EQ(s.reads(), 2);
}

TEST_F(ByteInput, AWritingStreamRefusesInputAndPushBack) {
  ASSERT_EQ(Binit(&b, fd, O_WRONLY), 0);
  Script s(fd);
  EXPECT_EQ(Bgetc(&b), Beof);
  EXPECT_EQ(Bungetc(&b), Beof);
  EXPECT_EQ(b.icount, 0);
  EXPECT_EQ(b.state, Bwactive);
  EXPECT_EQ(s.reads(), 0);
}

TEST(ByteInputPipe, ShortReadsFromAPipeArriveInOrder) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  Biobuf b;
  ASSERT_EQ(Binit(&b, p[0], O_RDONLY), 0);
  ASSERT_EQ(write(p[1], "he", 2), 2);
  // The write end is still open, so a refill that insisted on a full buffer would block here; one
  // short read has to be enough.
  EXPECT_EQ(Bgetc(&b), 'h');
  EXPECT_EQ(Bgetc(&b), 'e');
  ASSERT_EQ(write(p[1], "llo", 3), 3);
  // Closing the write end lets the last Bgetc see end of file instead of waiting for more.
  close(p[1]);
  for (char c : std::string("llo")) EXPECT_EQ(Bgetc(&b), c);
  EXPECT_EQ(Bgetc(&b), Beof);
  EXPECT_EQ(b.offset, 5);
  close(p[0]);
}

} // namespace
