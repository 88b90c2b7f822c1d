// Bputc and Bflush: stores into the buffer, whole-buffer writes, failed and short writes.
#include "syscall-script.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

using biotest::Script;

using ByteOutput = biotest::NullStream<O_WRONLY>;

TEST_F(ByteOutput, BytesWaitInTheBufferUntilItIsFull) {
  Script s(fd);
  EXPECT_EQ(Bputc(&b, 0x141), 0); // the low 8 bits
  EXPECT_EQ(b.bbuf[0], 0x41);
  // ocount is minus the room left: it starts at -Bsize and reaches 0 when the buffer is full.
  EXPECT_EQ(b.ocount, -Bsize + 1);
  for (int i = 1; i < Bsize; i++) ASSERT_EQ(Bputc(&b, 'x'), 0);
  EXPECT_EQ(b.ocount, 0);
  EXPECT_EQ(s.writes(), 0);
  // Filling the buffer writes nothing; the next byte forces the write and then becomes the first
  // of the emptied buffer. offset moves only with bytes written, so it is Bsize although one more
  // byte waits.
  EXPECT_EQ(Bputc(&b, 'y'), 0);
  EXPECT_EQ(s.write_sizes(), std::vector<long>{Bsize});
  EXPECT_EQ(b.bbuf[0], 'y');
  EXPECT_EQ(b.ocount, -Bsize + 1);
  EXPECT_EQ(b.offset, Bsize);
}

TEST_F(ByteOutput, FlushWritesWhatWaitsOnce) {
  Script s(fd);
  EXPECT_EQ(Bflush(&b), 0); // nothing waiting: no write
  EXPECT_EQ(s.writes(), 0);
  for (char c : std::string("hello")) Bputc(&b, c);
  EXPECT_EQ(Bflush(&b), 0);
  // The first flush resets ocount to -Bsize, so this one finds nothing waiting and "hello" is not
  // sent twice.
  EXPECT_EQ(Bflush(&b), 0);
  EXPECT_EQ(s.write_sizes(), std::vector<long>{5});
  EXPECT_EQ(b.ocount, -Bsize);
  EXPECT_EQ(b.offset, 5);
}

TEST_F(ByteOutput, AFailedOrShortWriteStopsTheStream) {
  for (bool fail : {true, false}) {
    SCOPED_TRACE(fail ? "failed" : "short");
    ASSERT_EQ(Binit(&b, fd, O_WRONLY), 0);
    Script s(fd);
    if (fail)
      s.fail_write();
    else
      s.short_write(4);
    // Ten bytes wait; in the short case 4 of them are accepted. That counts as a failure too:
    // offset stays 0, and ocount 0 leaves no room for later bytes.
    for (int i = 0; i < 10; i++) Bputc(&b, 'x');
    EXPECT_EQ(Bflush(&b), Beof);
    EXPECT_EQ(b.state, Binactive);
    EXPECT_EQ(b.ocount, 0);
    EXPECT_EQ(b.offset, 0);
    EXPECT_EQ(Bputc(&b, 'y'), Beof);
    EXPECT_EQ(Bflush(&b), Beof);
    EXPECT_EQ(s.writes(), 1); // no second try
  }
}

TEST_F(ByteOutput, AReadingStreamRefusesOutputAndKeepsItsInput) {
  ASSERT_EQ(Binit(&b, fd, O_RDONLY), 0);
  Script s(fd);
  s.deliver("abc");
  ASSERT_EQ(Bgetc(&b), 'a');
  // The refusal must not disturb the unread "bc", which the next Bgetc still delivers.
  EXPECT_EQ(Bputc(&b, 'x'), Beof);
  EXPECT_EQ(b.state, Bractive);
  EXPECT_EQ(Bgetc(&b), 'b');
  EXPECT_EQ(s.writes(), 0);
}

TEST_F(ByteOutput, FlushDropsBufferedInput) {
  ASSERT_EQ(Binit(&b, fd, O_RDONLY), 0);
  Script s(fd);
  s.deliver("abc").eof().deliver("d");
  ASSERT_EQ(Bgetc(&b), 'a');
  // On a reading stream the flush discards "bc", so the next Bgetc has to read and meets the end
  // of file.
  EXPECT_EQ(Bflush(&b), 0);
  EXPECT_EQ(b.icount, 0);
  EXPECT_EQ(b.gbuf, b.ebuf);
  EXPECT_EQ(Bgetc(&b), Beof);
  EXPECT_EQ(b.state, Bracteof);
  EXPECT_EQ(Bflush(&b), 0);
  EXPECT_EQ(b.state, Bractive);
  EXPECT_EQ(Bgetc(&b), 'd'); // re-armed by the flush
}

TEST(ByteOutputFile, OutputLeavesInWholeBuffers) {
  biotest::TempFile f;
  Biobuf *b = Bopen(f.path().c_str(), O_WRONLY);
  ASSERT_NE(b, nullptr);
  Script s(Bfildes(b));
  std::string text;
  for (int i = 0; i < 3 * Bsize + 5; i++) text += static_cast<char>(biotest::pattern(i));
  // A char above 127 may arrive as a negative int; Bputc keeps the low 8 bits, so the stored byte
  // is still right.
  for (char c : text) ASSERT_EQ(Bputc(b, c), 0);
  // Three full buffers have gone out by now, each pushed by the byte after it; Bterm writes the
  // last 5.
  EXPECT_EQ(Bterm(b), 0);
  EXPECT_EQ(s.write_sizes(), (std::vector<long>{Bsize, Bsize, Bsize, 5}));
  EXPECT_EQ(f.contents(), text);
}

} // namespace
