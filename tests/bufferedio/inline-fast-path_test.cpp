// BGETC and BPUTC against Bgetc and Bputc: the same results and the same
// record after every call, across refills, end of file, full buffers, failed
// writes and streams in the wrong direction. Each fast path is run as C++
// (the header inline) and as C (inline-fast-path.c).
#include "syscall-script.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

extern "C" int c_bgetc(Biobuf *bp);
extern "C" int c_bputc(Biobuf *bp, int c);

namespace {

using biotest::pattern;
using biotest::TempFile;

// The parts of a record that the byte operations read or write.
void expect_same(const Biobuf &want, const Biobuf &got) {
  EXPECT_EQ(got.icount, want.icount);
  EXPECT_EQ(got.ocount, want.ocount);
  EXPECT_EQ(got.state, want.state);
  EXPECT_EQ(got.offset, want.offset);
  EXPECT_EQ(got.gbuf - got.bbuf, want.gbuf - want.bbuf);
}

std::string patterned(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += static_cast<char>(pattern(i));
  return s;
}

using Getc = int (*)(Biobuf *);
using Putc = int (*)(Biobuf *, int);
int cxx_bgetc(Biobuf *bp) {
  return BGETC(bp);
}
int cxx_bputc(Biobuf *bp, int c) {
  return BPUTC(bp, c);
}

class FastPath : public testing::TestWithParam<std::pair<Getc, Putc>> {};

// Two full refills, a short one, end of file twice and the read after it.
TEST_P(FastPath, InputFollowsBgetc) {
  const int size = 2 * Bsize + 17;
  TempFile file(patterned(size));
  int fa = open(file.path().c_str(), O_RDONLY), fb = open(file.path().c_str(), O_RDONLY);
  Biobuf a, b;
  ASSERT_EQ(Binit(&a, fa, O_RDONLY), 0);
  ASSERT_EQ(Binit(&b, fb, O_RDONLY), 0);
  for (int i = 0; i < size + 3; i++) {
    int want = Bgetc(&a);
    ASSERT_EQ(GetParam().first(&b), want) << i;
    if (i < size) {
      ASSERT_EQ(want, pattern(i));
    }
    if (i % 1000 == 0 || i >= size - 1) {
      expect_same(a, b);
    }
  }
  EXPECT_EQ(b.state, Bracteof); // the third report read again and met the end once more
  close(fa);
  close(fb);
}

TEST_P(FastPath, InputOnAWritingStreamIsRefused) {
  int fd = biotest::open_null();
  Biobuf b;
  ASSERT_EQ(Binit(&b, fd, O_WRONLY), 0);
  EXPECT_EQ(GetParam().first(&b), Beof);
  EXPECT_EQ(b.state, Bwactive);
  EXPECT_EQ(b.icount, 0);
  close(fd);
}

// Two full buffers and five bytes more, written out by Bterm.
TEST_P(FastPath, OutputFollowsBputc) {
  const int size = 2 * Bsize + 5;
  TempFile fa_file, fb_file;
  int fa = open(fa_file.path().c_str(), O_WRONLY), fb = open(fb_file.path().c_str(), O_WRONLY);
  Biobuf a, b;
  ASSERT_EQ(Binit(&a, fa, O_WRONLY), 0);
  ASSERT_EQ(Binit(&b, fb, O_WRONLY), 0);
  for (int i = 0; i < size; i++) {
    int want = Bputc(&a, pattern(i));
    ASSERT_EQ(GetParam().second(&b, pattern(i)), want) << i;
    if (i % 1000 == 0 || i >= Bsize - 2) {
      expect_same(a, b);
    }
  }
  EXPECT_EQ(Bterm(&a), 0);
  EXPECT_EQ(Bterm(&b), 0);
  close(fa);
  close(fb);
  EXPECT_EQ(fb_file.contents(), patterned(size));
}

// A full buffer whose write fails: Beof then and for every byte after.
TEST_P(FastPath, OutputAfterAFailedWriteIsRefused) {
  TempFile file;
  int fd = open(file.path().c_str(), O_RDONLY); // writes to it fail
  Biobuf b;
  ASSERT_EQ(Binit(&b, fd, O_WRONLY), 0);
  for (int i = 0; i < Bsize; i++) ASSERT_EQ(GetParam().second(&b, 'x'), 0);
  EXPECT_EQ(GetParam().second(&b, 'x'), Beof);
  EXPECT_EQ(b.state, Binactive);
  EXPECT_EQ(GetParam().second(&b, 'x'), Beof);
  close(fd);
}

TEST_P(FastPath, OutputOnAReadingStreamIsRefused) {
  TempFile file("abc");
  int fd = open(file.path().c_str(), O_RDONLY);
  Biobuf a, b;
  ASSERT_EQ(Binit(&a, fd, O_RDONLY), 0);
  ASSERT_EQ(Binit(&b, fd, O_RDONLY), 0);
  EXPECT_EQ(GetParam().second(&b, 'x'), Bputc(&a, 'x'));
  expect_same(a, b);
  close(fd);
}

// A Binit stream that Bterm ended holds no byte and no room, whatever it
// held before: the inline paths must leave it to the functions.
TEST_P(FastPath, AStreamEndedByBtermIsRefused) {
  TempFile file("abc");
  int fd = open(file.path().c_str(), O_RDWR);
  for (int mode : {O_RDONLY, O_WRONLY}) {
    SCOPED_TRACE(mode);
    Biobuf b;
    ASSERT_EQ(Binit(&b, fd, mode), 0);
    if (mode == O_RDONLY) {
      EXPECT_EQ(GetParam().first(&b), 'a');
    } else {
      EXPECT_EQ(GetParam().second(&b, 'x'), 0);
    }
    EXPECT_EQ(Bterm(&b), 0);
    EXPECT_EQ(b.icount, 0);
    EXPECT_EQ(b.ocount, 0);
    EXPECT_EQ(GetParam().first(&b), Beof);
    EXPECT_EQ(GetParam().second(&b, 'y'), Beof);
  }
  close(fd);
}

INSTANTIATE_TEST_SUITE_P(Inline, FastPath,
                         testing::Values(std::make_pair(&cxx_bgetc, &cxx_bputc),
                                         std::make_pair(&c_bgetc, &c_bputc)),
                         [](const auto &info) {
                           return info.index == 0 ? std::string("Cxx") : std::string("C");
                         });

} // namespace
