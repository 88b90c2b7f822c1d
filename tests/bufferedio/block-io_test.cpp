// Bread and Bwrite: blocks through the buffer, end of input, streams in the wrong state.
#include "syscall-script.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

using biotest::Script;

TEST(BlockIo, ReadTakesBufferedBytesThenRefills) {
  int fd = biotest::open_null();
  Biobuf b;
  ASSERT_EQ(Binit(&b, fd, O_RDONLY), 0);
  Script s(fd);
  // Each read takes one step of this script, so the order of the steps fixes which call meets an
  // end of file and which meets the failure.
  s.deliver("abcde").deliver("fgh").eof().deliver("i").eof().fail_read();
  char buf[16];
  ASSERT_EQ(Bgetc(&b), 'a');
  EXPECT_EQ(Bread(&b, buf, 3), 3); // buffered only: no read
  EXPECT_EQ(std::string(buf, 3), "bcd");
  EXPECT_EQ(s.reads(), 1);
  EXPECT_EQ(Bread(&b, buf, sizeof buf), 4); // across a refill, up to end of file
  EXPECT_EQ(std::string(buf, 4), "efgh");
  EXPECT_EQ(b.state, Bracteof);
  EXPECT_EQ(Bread(&b, buf, sizeof buf), 0); // end of file reported, re-armed
  EXPECT_EQ(Bread(&b, buf, sizeof buf), 1); // on to the next end of file
  EXPECT_EQ(buf[0], 'i');
  // A request for no bytes must leave the pending end-of-file report alone. Had it re-armed the
  // stream, the next Bread would run into the scripted failure and return Beof instead of 0.
  EXPECT_EQ(Bread(&b, buf, 0), 0);
  EXPECT_EQ(Bread(&b, buf, sizeof buf), 0);
  EXPECT_EQ(Bread(&b, buf, sizeof buf), Beof);
  EXPECT_EQ(b.state, Binactive);
  close(fd);
}

TEST(BlockIo, PushBackWorksAfterABlockRead) {
  int fd = biotest::open_null();
  Biobuf b;
  ASSERT_EQ(Binit(&b, fd, O_RDONLY), 0);
  Script s(fd);
  s.deliver("abcdef").deliver("gh");
  char buf[7];
  ASSERT_EQ(Bread(&b, buf, 7), 7);
  // The seven bytes came from refills of 6 and 2, so the first push-back gives up 'g' and the
  // other four reach into the earlier refill, back to 'c'.
  for (int i = 0; i < 5; i++) ASSERT_EQ(Bungetc(&b), 1);
  EXPECT_EQ(Bgetc(&b), 'c');
  close(fd);
}

TEST(BlockIo, WriteGoesOutInWholeBuffers) {
  biotest::TempFile f;
  Biobuf *b = Bopen(f.path().c_str(), O_WRONLY);
  ASSERT_NE(b, nullptr);
  Script s(Bfildes(b));
  std::string text;
  for (int i = 0; i < 2 * Bsize + 10; i++) text += static_cast<char>(biotest::pattern(i));
  // This byte puts the block out of step with the buffer. In all 2 * Bsize + 12 bytes are written:
  // two full buffers leave at once, and 12 bytes wait for Bterm.
  Bputc(b, '<');
  EXPECT_EQ(Bwrite(b, text.data(), static_cast<long>(text.size())), static_cast<long>(text.size()));
  EXPECT_EQ(Bwrite(b, ">", 1), 1);
  EXPECT_EQ(s.write_sizes(), (std::vector<long>{Bsize, Bsize}));
  EXPECT_EQ(Bterm(b), 0);
  EXPECT_EQ(f.contents(), "<" + text + ">");
}

TEST(BlockIo, EachDirectionRefusesTheOther) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  Biobuf r, w;
  ASSERT_EQ(Binit(&r, p[0], O_RDONLY), 0);
  ASSERT_EQ(Binit(&w, p[1], O_WRONLY), 0);
  char buf[4];
  EXPECT_EQ(Bwrite(&r, "x", 1), Beof);
  EXPECT_EQ(Bread(&w, buf, 1), Beof);
  // A pipe read through both streams.
  EXPECT_EQ(Bwrite(&w, "ping", 4), 4);
  // Without the flush "ping" would still sit in w's buffer, and the read below would block on an
  // empty pipe.
  EXPECT_EQ(Bflush(&w), 0);
  EXPECT_EQ(Bread(&r, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "ping");
  close(p[0]);
  close(p[1]);
}

TEST(BlockIo, AFailedWriteIsReported) {
  int fd = biotest::open_null();
  Biobuf b;
  ASSERT_EQ(Binit(&b, fd, O_WRONLY), 0);
  Script s(fd);
  s.fail_write();
  // One byte more than the buffer holds forces a write inside Bwrite; its failure gives Beof, not
  // a count of the bytes already taken.
  std::string text(Bsize + 1, 'x');
  EXPECT_EQ(Bwrite(&b, text.data(), static_cast<long>(text.size())), Beof);
  EXPECT_EQ(b.state, Binactive);
  close(fd);
}

} // namespace
