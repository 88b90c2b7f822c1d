// Bseek: seeks served from the buffer at its edges, descriptor seeks, writing streams, failed seeks.
#include "syscall-script.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unistd.h>

namespace {

using biotest::pattern;
using biotest::Script;
using biotest::StderrCapture;

// Checks where a stream stands after Bseek and whether the descriptor had to move. The fixture
// leaves bytes 500 to 1499 in the buffer with the stream at 600, and a Script on the descriptor
// counts the system calls that follow. Since a byte's value comes from its file offset, a single
// Bgetc shows whether reading resumes at the right place. The tests without the fixture cover
// writing streams, a pipe and an inactive stream.
constexpr int kFileSize = 3000;
constexpr int kStart = 500;

std::string patterned(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += static_cast<char>(pattern(i));
  return s;
}

// A file of kFileSize patterned bytes, read from kStart on; the refill gets
// 1000 bytes, of which 100 are taken.
class Reposition : public testing::Test {
protected:
  void SetUp() override {
    b = Bopen(file.path().c_str(), O_RDONLY);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(Bseek(b, kStart, 0), kStart);
    // The script starts after the seek to kStart, so the lseek count is still 0 when a test
    // begins.
    script.emplace(Bfildes(b));
    script->cap(1000);
    for (int i = 0; i < 100; i++) ASSERT_EQ(Bgetc(b), pattern(kStart + i));
    ASSERT_EQ(b->gbuf, b->ebuf - 1000);
  }
  void TearDown() override {
    // Watching ends before Bterm closes the descriptor, because a later open may get the same
    // number.
    script.reset();
    Bterm(b);
  }
  biotest::TempFile file{patterned(kFileSize)};
  Biobuf *b = nullptr;
  std::optional<Script> script;
};

TEST_F(Reposition, SeeksInsideTheValidDataMakeNoSystemCall) {
  // From position 600, -100 reaches 500, the first byte held, and 900 reaches 1500, just past the
  // last one. That edge needs no seek because the descriptor already stands there; 499 and 1501
  // do.
  struct {
    vlong delta;
    bool served;
  } cases[] = {{0, true}, {-10, true}, {-100, true}, {-101, false}, {900, true}, {901, false}, {250, true}};
  for (int base : {0, 1}) {
    for (const auto &c : cases) {
      SCOPED_TRACE("base " + std::to_string(base) + ", " + std::to_string(c.delta));
      TearDown();
      SetUp();
      vlong target = kStart + 100 + c.delta;
      EXPECT_EQ(Bseek(b, base == 0 ? target : c.delta, base), target);
      EXPECT_EQ(script->lseeks(), c.served ? 0 : 1);
      EXPECT_EQ(Boffset(b), target);
      EXPECT_EQ(Bbuffered(b), c.served ? kStart + 1000 - target : 0);
      EXPECT_EQ(Bgetc(b), pattern(target));
    }
  }
}

TEST_F(Reposition, FromTheEndAlwaysSeeksTheDescriptor) {
  EXPECT_EQ(Bseek(b, -2100, 2), 900); // inside the buffered data all the same
  EXPECT_EQ(script->lseeks(), 1);
  EXPECT_EQ(Bbuffered(b), 0);
  EXPECT_EQ(Bgetc(b), pattern(900));
  EXPECT_EQ(script->reads(), 2);
}

TEST_F(Reposition, AtEndOfFileTheBufferIsEmptiedFirst) {
  while (Bgetc(b) != Beof) {
  }
  ASSERT_EQ(b->state, Bracteof);
  EXPECT_EQ(Bseek(b, kFileSize, 0), kFileSize);
  EXPECT_EQ(b->state, Bractive);
  EXPECT_EQ(script->lseeks(), 0);
  // The buffer is empty by now, so even one byte back needs the descriptor.
  EXPECT_EQ(Bseek(b, -1, 1), kFileSize - 1);
  EXPECT_EQ(script->lseeks(), 1);
  EXPECT_EQ(Bgetc(b), pattern(kFileSize - 1));
}

// A target further away than any buffer is never served from it, however
// its distance converts to a count of bytes.
TEST_F(Reposition, AFarTargetSeeksTheDescriptor) {
  for (int base : {0, 1}) {
    SCOPED_TRACE(base);
    TearDown();
    SetUp();
    vlong far = (vlong{1} << 32) + 10;
    vlong target = kStart + 100 + far;
    EXPECT_EQ(Bseek(b, base == 0 ? target : far, base), target);
    EXPECT_EQ(script->lseeks(), 1);
    EXPECT_EQ(Boffset(b), target);
    EXPECT_EQ(Bbuffered(b), 0);
  }
}

// A failed seek leaves offset at the descriptor's real position, so reading
// goes on where it was.
TEST_F(Reposition, AFailedSeekKeepsTheRecordTrueToTheDescriptor) {
  script->fail_lseek();
  EXPECT_EQ(Bseek(b, 2500, 0), -1);
  EXPECT_EQ(b->offset, lseek(Bfildes(b), 0, SEEK_CUR));
  EXPECT_EQ(Boffset(b), kStart + 1000);
  EXPECT_EQ(Bgetc(b), pattern(kStart + 1000));

  // Also where the descriptor was moved behind the stream's back, to the start.
  ASSERT_EQ(lseek(Bfildes(b), 0, SEEK_SET), 0);
  script->fail_lseek();
  EXPECT_EQ(Bseek(b, 10, 0), -1); // not in the buffer: a descriptor seek
  EXPECT_EQ(Boffset(b), 0);
  EXPECT_EQ(Bgetc(b), pattern(0));
}

TEST(RepositionWriting, SeekFlushesFirst) {
  biotest::TempFile f("..........");
  int fd = open(f.path().c_str(), O_WRONLY);
  Biobuf b;
  ASSERT_EQ(Binit(&b, fd, O_WRONLY), 0);
  for (char c : std::string("abcdef")) Bputc(&b, c);
  // Six bytes are flushed first, so 6 - 4 = 2 and the 'Z' lands on the 'c'.
  EXPECT_EQ(Bseek(&b, -4, 1), 2);
  Bputc(&b, 'Z');
  EXPECT_EQ(Bseek(&b, 0, 2), 10);
  Bputc(&b, '!');
  EXPECT_EQ(Bterm(&b), 0);
  EXPECT_EQ(f.contents(), "abZdef....!");
  close(fd);
}

TEST(RepositionWriting, AShortWriteThenAFailedSeek) {
  for (int written : {4, 0}) { // 0: the descriptor stays at the start
    SCOPED_TRACE(written);
    biotest::TempFile f;
    int fd = open(f.path().c_str(), O_WRONLY);
    Biobuf b;
    ASSERT_EQ(Binit(&b, fd, O_WRONLY), 0);
    Script s(fd);
    s.short_write(written).fail_lseek();
    for (char c : std::string("abcdefghij")) Bputc(&b, c);
    EXPECT_EQ(Bseek(&b, 0, 0), -1);
    EXPECT_EQ(b.state, Binactive);
    EXPECT_EQ(b.offset, written); // where the short write left the descriptor
    EXPECT_EQ(f.contents(), std::string("abcd").substr(0, written));
    close(fd);
  }
}

TEST(RepositionPipe, APipeSeeksOnlyInsideItsBuffer) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  Biobuf b;
  ASSERT_EQ(Binit(&b, p[0], O_RDONLY), 0);
  ASSERT_EQ(write(p[1], "hello", 5), 5);
  EXPECT_EQ(Bgetc(&b), 'h');
  EXPECT_EQ(Bseek(&b, 3, 0), 3);
  EXPECT_EQ(Bgetc(&b), 'l');
  EXPECT_EQ(Bseek(&b, 0, 0), 0);
  EXPECT_EQ(Bgetc(&b), 'h');
  EXPECT_EQ(Bseek(&b, 100, 0), -1);
  // The four bytes left after 'h' are dropped with the failed seek, so the position moves from 1
  // to 5, all that the pipe has delivered.
  EXPECT_EQ(b.offset, 5);
  EXPECT_EQ(Boffset(&b), 5);
  close(p[0]);
  close(p[1]);
}

TEST(RepositionStates, AnInactiveStreamIsReported) {
  Biobuf b;
  ASSERT_EQ(Binit(&b, 0, O_RDONLY), 0);
  b.state = Binactive;
  StderrCapture err;
  EXPECT_EQ(Bseek(&b, 0, 0), -1);
  EXPECT_EQ(err.text(), "Bseek: unknown state 0\n");
}

} // namespace
