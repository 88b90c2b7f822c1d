// Binit, Bopen, Bterm and Bfildes over files and pipes.
#include "syscall-script.h"

#include <gtest/gtest.h>

#include <cerrno>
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

  b.state = Bractive;
  EXPECT_EQ(Binit(&b, fd, O_RDWR), Beof);
  EXPECT_EQ(b.state, Bractive); // refused: untouched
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

TEST(StreamSetup, TermReportsLostOutput) {
  biotest::TempFile f;
  Biobuf *w = Bopen(f.path().c_str(), O_WRONLY);
  ASSERT_NE(w, nullptr);
  biotest::Script s(Bfildes(w));
  s.fail_write();
  Bputc(w, 'x');
  EXPECT_EQ(Bterm(w), Beof);
}

} // namespace
