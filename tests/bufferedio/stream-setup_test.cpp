// Binit, Bopen, Bterm and Bfildes over files and pipes.
#include "syscall-script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

bool is_open(int fd) {
  return fcntl(fd, F_GETFD) >= 0 || errno != EBADF;
}

TEST(StreamSetup, InitialStates) {
  biotest::TempFile f("0123456789");
  int fd = open(f.path().c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, 4, SEEK_SET), 4);
  Biobuf b;
  ASSERT_EQ(Binit(&b, fd, O_RDONLY), 0);
  EXPECT_EQ(b.state, Bractive);
  EXPECT_EQ(b.offset, 4); // the descriptor's position
  EXPECT_EQ(b.icount, 0);
  EXPECT_EQ(b.ocount, 0);
  EXPECT_EQ(b.bbuf, b.b + Bungetsize);
  EXPECT_EQ(b.ebuf, b.bbuf + Bsize);
  EXPECT_EQ(b.gbuf, b.ebuf);
  EXPECT_EQ(Bfildes(&b), fd);
  EXPECT_EQ(Bgetc(&b), '4');

  ASSERT_EQ(Binit(&b, fd, O_WRONLY), 0);
  EXPECT_EQ(b.state, Bwactive);
  EXPECT_EQ(b.ocount, -Bsize);
  EXPECT_EQ(b.icount, 0);
  EXPECT_EQ(b.offset, 10);

  close(fd);
}

TEST(StreamSetup, ARefusedModeLeavesAnInactiveStream) {
  int fd = biotest::open_null();
  // Only the two modes are taken: flag bits belong to open.
  const int modes[] = {O_RDWR, 5, 12345, O_WRONLY | O_APPEND, O_RDONLY | O_CLOEXEC, -1};
  for (int mode : modes) {
    SCOPED_TRACE(mode);
    Biobuf b;
    std::memset(&b, 0x5A, sizeof b); // what an uninitialised local may hold
    EXPECT_EQ(Binit(&b, fd, mode), Beof);
    EXPECT_EQ(b.state, Binactive);
    EXPECT_EQ(Bgetc(&b), Beof);
    EXPECT_EQ(Bgetrune(&b), Beof);
    EXPECT_EQ(Brdline(&b, '\n'), nullptr);
    EXPECT_EQ(Bputc(&b, 'x'), Beof);
    EXPECT_EQ(Bflush(&b), Beof);
    EXPECT_EQ(Bbuffered(&b), 0);
    EXPECT_EQ(Bterm(&b), 0);
  }
  close(fd);
}

TEST(StreamSetup, TermFlushesAndLeavesACallersDescriptorOpen) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  Biobuf b;
  ASSERT_EQ(Binit(&b, p[1], O_WRONLY), 0);
  EXPECT_EQ(b.offset, 0); // a pipe has no position
  for (char c : std::string("hi")) Bputc(&b, c);
  EXPECT_EQ(Bterm(&b), 0);
  EXPECT_EQ(b.state, Binactive);
  EXPECT_TRUE(is_open(p[1]));
  char buf[4];
  EXPECT_EQ(read(p[0], buf, sizeof buf), 2);
  EXPECT_EQ(std::string(buf, 2), "hi");
  close(p[0]);
  close(p[1]);
}

TEST(StreamSetup, OpenCreatesReadsAndTermCloses) {
  biotest::TempFile f("old contents");
  Biobuf *w = Bopen(f.path().c_str(), O_WRONLY);
  ASSERT_NE(w, nullptr);
  int fd = Bfildes(w);
  for (char c : std::string("new")) Bputc(w, c);
  EXPECT_EQ(Bterm(w), 0);
  EXPECT_FALSE(is_open(fd));
  EXPECT_EQ(f.contents(), "new");

  Biobuf *r = Bopen(f.path().c_str(), O_RDONLY);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Bgetc(r), 'n');
  EXPECT_EQ(Bputc(r, 'x'), Beof);
  EXPECT_EQ(Bterm(r), 0);

  EXPECT_EQ(Bopen("/nonexistent/file", O_RDONLY), nullptr);
  EXPECT_EQ(Bopen(f.path().c_str(), O_RDWR), nullptr);
}

// With standard input closed, open hands out descriptor 0: a stream on it
// like any other.
TEST(StreamSetup, OpenMayGetDescriptorZero) {
  biotest::TempFile f("z");
  int saved = dup(0);
  ASSERT_GE(saved, 0);
  close(0);
  Biobuf *r = Bopen(f.path().c_str(), O_RDONLY);
  if (r != nullptr) {
    EXPECT_EQ(Bfildes(r), 0);
    EXPECT_EQ(Bgetc(r), 'z');
    EXPECT_EQ(Bterm(r), 0);
  }
  dup2(saved, 0);
  close(saved);
  EXPECT_NE(r, nullptr);
}

TEST(StreamSetup, OpenCreatesAFileReadableAndWritableByAll) {
  biotest::TempFile f;
  std::string name = f.path() + ".new";
  mode_t mask = umask(022);
  Biobuf *w = Bopen(name.c_str(), O_WRONLY);
  umask(mask);
  ASSERT_NE(w, nullptr);
  struct stat st;
  ASSERT_EQ(fstat(Bfildes(w), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u); // 0666 less the mask
  EXPECT_EQ(Bterm(w), 0);
  unlink(name.c_str());
}

// Setting up a record forgets whatever it held before: no line length, no
// rune to push back, no lost output, no mark of an opened stream.
TEST(StreamSetup, SetUpForgetsWhatTheRecordHeld) {
  for (int mode : {O_RDONLY, O_WRONLY}) {
    SCOPED_TRACE(mode);
    int fd = biotest::open_null();
    Biobuf b;
    std::memset(&b, 0xFF, sizeof b);
    ASSERT_EQ(Binit(&b, fd, mode), 0);
    EXPECT_EQ(Blinelen(&b), 0);
    EXPECT_EQ(b.runesize, 0);
    EXPECT_EQ(b.flag, 0);
    EXPECT_EQ(Bterm(&b), 0);
    close(fd);
  }
}

TEST(StreamSetup, TermReportsLostOutput) {
  biotest::TempFile f;
  Biobuf *w = Bopen(f.path().c_str(), O_WRONLY);
  ASSERT_NE(w, nullptr);
  biotest::Script s(Bfildes(w));
  s.fail_write();
  Bputc(w, 'x');
  EXPECT_EQ(Bterm(w), Beof);
}

// A buffer that filled and could not be written: the loss is reported by the
// call that met it and again by the final Bflush and Bterm, until the stream
// is set up again.
TEST(StreamSetup, LostOutputStaysReported) {
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  Biobuf b;
  ASSERT_EQ(Binit(&b, fd, O_WRONLY), 0);
  int first_failure = 0;
  for (int i = 1; i <= 2000; i++)
    if (Bprint(&b, "line %d of the output\n", i) < 0 && first_failure == 0) first_failure = i;
  EXPECT_GT(first_failure, 0);
  EXPECT_EQ(Bflush(&b), Beof);
  EXPECT_EQ(Bterm(&b), Beof);
  EXPECT_EQ(Bterm(&b), Beof);
  EXPECT_TRUE(is_open(fd));

  // Set up again: a new start, nothing lost yet.
  ASSERT_EQ(Binit(&b, fd, O_WRONLY), 0);
  EXPECT_EQ(Bterm(&b), 0);
  close(fd);

  // A heap stream is still closed and freed after a loss.
  biotest::TempFile f;
  Biobuf *w = Bopen(f.path().c_str(), O_WRONLY);
  ASSERT_NE(w, nullptr);
  int wfd = Bfildes(w);
  {
    biotest::Script s(wfd);
    s.fail_write();
    for (int i = 0; i < Bsize; i++) Bputc(w, 'x');
    EXPECT_EQ(Bputc(w, 'y'), Beof);
  }
  EXPECT_EQ(Bterm(w), Beof);
  EXPECT_FALSE(is_open(wfd));
}

} // namespace
