// Compiler front end: character input and its line count, the input stack,
// the arena, symb, and error positions from the line history.
#include "cc_test_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace cctest;

// Reads of one descriptor can be made to fail (the test links with --wrap=read).
static int fail_fd = -1;
static int fail_errno;
static int fail_times; // failures still to give
static int reads_of_fd;
extern "C" ssize_t __real_read(int fd, void *b, size_t n);
extern "C" ssize_t __wrap_read(int fd, void *b, size_t n) {
  if (fd == fail_fd) {
    reads_of_fd++;
    if (fail_times > 0) {
      fail_times--;
      errno = fail_errno;
      return -1;
    }
  }
  return __real_read(fd, b, n);
}

namespace {

// A file in /tmp holding text; its name (empty if it could not be made).
std::string temp_file(const std::string &text) {
  char path[] = "/tmp/cc-input-XXXXXX";
  int f = mkstemp(path);
  if (f < 0) return ADD_FAILURE() << "mkstemp: " << strerror(errno), "";
  bool whole = write(f, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(f);
  if (!whole) ADD_FAILURE() << "short write to " << path;
  return path;
}

// Reads the file at path next, with the text `after` below it.
void read_file_first(const std::string &path, const std::string &after) {
  feed(after);
  newio();
  pushio();
  newfile(const_cast<char *>(path.c_str()), -1);
}

TEST(Input, NewlinesAreCountedOncePushedBackOrNot) {
  feed("a \t\nb");
  EXPECT_EQ(lineno, 1);
  EXPECT_EQ(getnsc(), 'a');
  EXPECT_EQ(getnsc(), '\n');
  EXPECT_EQ(lineno, 2);
  unget('\n');
  EXPECT_EQ(lineno, 1);
  EXPECT_EQ(ccgetc(), '\n');
  EXPECT_EQ(lineno, 2);
  EXPECT_EQ(ccgetc(), 'b');
  EXPECT_LT(ccgetc(), 0);
  unget(-1);
  EXPECT_LT(ccgetc(), 0);
  EXPECT_LT(ccgetc(), 0);
  EXPECT_EQ(lineno, 2);
}

TEST(Input, TextLevelsStackAndOnlyNamedOnesCountLines) {
  static char inner[] = "x\ny";
  feed("a\nb\n");
  EXPECT_EQ(ccgetc(), 'a');
  newio();
  pushio();
  newtext(nullptr, inner, 3); // text the lexer pushes back repeats counted lines
  EXPECT_EQ(rest(), "x\ny\nb\n");
  EXPECT_EQ(lineno, 3);
  EXPECT_EQ(iostack, nullptr);
}

TEST(Input, FilesAreReadAcrossBufferBoundaries) {
  std::string big;
  for (int i = 0; big.size() < 3 * kReadSize; i++) big += "line " + std::to_string(i) + "\n";
  std::string path = temp_file(big);
  ASSERT_FALSE(path.empty());
  read_file_first(path, "before\n");
  std::string text;
  Captured got = capture([&] { text = rest(); });
  unlink(path.c_str());
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(text, big + "before\n");
}

// A file's descriptor is closed when its level ends, descriptor 0 too (the
// one a program with its standard input closed gets for its first file).
TEST(Input, AFileEndsWithItsDescriptorClosed) {
  char path[] = "/tmp/cc-input-XXXXXX";
  int f = mkstemp(path);
  ASSERT_GE(f, 0);
  ASSERT_EQ(write(f, "x\n", 2), 2);
  int saved = dup(0);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(f, 0), 0);
  close(f);
  ASSERT_EQ(lseek(0, 0, SEEK_SET), 0);
  feed("after\n");
  newio();
  pushio();
  newfile(path, 0);
  std::string text = rest();
  bool open0 = fcntl(0, F_GETFD) >= 0;
  dup2(saved, 0);
  close(saved);
  EXPECT_EQ(text, "x\nafter\n");
  EXPECT_FALSE(open0);
  // Starting afresh closes the files still open.
  feed("");
  newio();
  pushio();
  newfile(path, -1);
  unlink(path);
  int fd = iostack->f;
  ASSERT_GE(fd, 0);
  ccinit();
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

// The line ahead, through its newline: a newline that is the last byte of a
// block is the whole line, and a line cut by a block is read on.
TEST(Input, PeekingTakesTheLineAhead) {
  std::string path = temp_file(std::string(kReadSize - 1, 'x') + "\nsecond\nthird\n");
  ASSERT_FALSE(path.empty());
  read_file_first(path, "");
  for (int i = 0; i < kReadSize - 1; i++) ASSERT_EQ(ccgetc(), 'x');
  EXPECT_EQ(ccpeekline(), 1);
  EXPECT_EQ(ccgetc(), '\n');
  EXPECT_EQ(ccpeekline(), 7);
  EXPECT_EQ(std::string(fi.p, 7), "second\n");
  EXPECT_EQ(rest(), "second\nthird\n");
  unlink(path.c_str());
}

// An interrupted read is tried again; any other failure is reported once
// and ends the file, whose includer is then read on.
TEST(Input, ReadErrorsEndTheFile) {
  const struct {
    int err;
    int times;
    const char *text; // what is read
    int reads;        // reads of the file
    const char *report;
  } cases[] = {
      {EINTR, 3, "abc\nbefore\n", 5, ""},
      {EIO, 1, "before\n", 1, "read error on %s: Input/output error\n"},
      {EISDIR, 1, "before\n", 1, "read error on %s: Is a directory\n"},
  };
  char path[] = "/tmp/cc-readerr-XXXXXX";
  int f = mkstemp(path);
  ASSERT_GE(f, 0);
  ASSERT_EQ(write(f, "abc\n", 4), 4);
  close(f);
  for (const auto &c : cases) {
    feed("before\n");
    newio();
    pushio();
    newfile(path, -1);
    ASSERT_NE(iostack, nullptr);
    fail_fd = iostack->f;
    fail_errno = c.err;
    fail_times = c.times;
    reads_of_fd = 0;
    std::string text;
    Captured got = capture([&] { text = rest(); });
    fail_fd = -1;
    EXPECT_EQ(text, c.text) << c.err;
    EXPECT_EQ(reads_of_fd, c.reads) << c.err;
    std::string want = c.report[0] ? std::string(path) + ":1: " : "";
    if (c.report[0]) want += std::string(c.report).replace(std::string(c.report).find("%s"), 2, path);
    EXPECT_EQ(got.err, want) << c.err;
  }
  unlink(path);
}

// A file's last line is read with a newline at its end, written or not, so
// that a directive there is complete; an empty file stays empty.
TEST(Input, TheLastLineEndsWithANewline) {
  const struct {
    std::string text;
    std::string want;
  } cases[] = {
      {"", ""},
      {"abc", "abc\n"},
      {"abc\n", "abc\n"},
      {"a\n\nb", "a\n\nb\n"},
      {std::string(kReadSize, 'x'), std::string(kReadSize, 'x') + "\n"},
      {std::string(kReadSize - 1, 'x') + "\n", std::string(kReadSize - 1, 'x') + "\n"},
      {std::string(kReadSize + 1, 'x'), std::string(kReadSize + 1, 'x') + "\n"},
  };
  for (const auto &c : cases) {
    std::string path = temp_file(c.text);
    ASSERT_FALSE(path.empty());
    read_file_first(path, "after");
    std::string got = rest();
    unlink(path.c_str());
    EXPECT_EQ(got, c.want + "after") << c.text.size();
    EXPECT_EQ(lineno, 1 + static_cast<int32>(std::count(c.want.begin(), c.want.end(), '\n'))) << c.text.size();
  }
}

// A carriage return before a newline is part of the line end, also when a
// block of the file ends between the two; any other carriage return stays.
TEST(Input, CrlfEndsLinesLikeLf) {
  const struct {
    int32 at;         // where the first CRLF starts
    std::string tail; // what follows it
    std::string want; // the text read from the tail
  } cases[] = {
      {kReadSize - 1, "a\r\n", "a\n"},  {kReadSize - 2, "\r\r\n", "\r\n"}, {kReadSize - 1, "\r", "\r\n"},
      {kReadSize, "x\ry\r\n", "x\ry\n"}, {10, "\r\r\r\n\r", "\r\r\n\r\n"},
  };
  for (const auto &c : cases) {
    std::string head(c.at, 'h');
    std::string text = head + "\r\n" + c.tail;
    std::string path = temp_file(text);
    ASSERT_FALSE(path.empty());
    read_file_first(path, "");
    std::string got = rest();
    unlink(path.c_str());
    EXPECT_EQ(got, head + "\n" + c.want) << c.at << " " << c.tail.size();
    EXPECT_EQ(lineno, 2 + static_cast<int32>(std::count(c.want.begin(), c.want.end(), '\n'))) << c.at;
  }
}

// Only named levels count toward the bound of open files: text pushed while
// that many are open (an expansion inside the deepest include) is still read.
TEST(Input, NamedLevelsAreBoundedTextIsNot) {
  feed("end\n");
  static char line[] = "x\n";
  for (int i = 1; i < kMaxFiles; i++) {
    newio();
    pushio();
    newtext(const_cast<char *>("t.c"), line, 2);
  }
  Captured got = capture([] {
    newio();
    pushio();
    newtext(const_cast<char *>("deep.c"), line, 2);
  });
  EXPECT_EQ(got.err, "t.c:1: #include nested too deeply: deep.c\n");
  static char more[] = "y ";
  newio();
  pushio();
  newtext(nullptr, more, 2);
  std::string text;
  for (int c; (c = ccgetc()) >= 0;) text += static_cast<char>(c);
  std::string expect = "y ";
  for (int i = 1; i < kMaxFiles; i++) expect += "x\n";
  EXPECT_EQ(text, expect + "end\n");
}

TEST(Arena, AllocIsZeroedAndAllocnGrowsInPlace) {
  auto *a = static_cast<char *>(alloc(100));
  for (int i = 0; i < 100; i++) ASSERT_EQ(a[i], 0);
  char *p = static_cast<char *>(allocn(hunk, 0, 1));
  p[0] = 'x';
  char *q = static_cast<char *>(allocn(p, 1, 3));
  EXPECT_EQ(q, p); // the block ended at the free point
  q[1] = 'y';
  alloc(8);
  char *r = static_cast<char *>(allocn(q, 2, 2)); // no longer last: copied
  EXPECT_NE(r, q);
  EXPECT_EQ(std::string(r, 4), std::string("xy\0\0", 4));
  // A block larger than a chunk still comes out whole.
  auto *big = static_cast<char *>(allocn(r, 4, 200000));
  big[200003] = 1;
  EXPECT_EQ(std::string(big, 2), "xy");
  // Growing by nothing keeps the block; growing by all the chunk has left
  // is still in place.
  char *s = static_cast<char *>(alloc(8));
  EXPECT_EQ(allocn(s, 8, 0), s);
  EXPECT_EQ(allocn(s, 8, nhunk), s);
  EXPECT_EQ(nhunk, 0);
  // Every block starts on an 8-byte boundary, after a block of any size.
  for (int32 n = 0; n < 16; n++) {
    alloc(n);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(alloc(1)) % 8, 0u) << n;
  }
}

// A request the arena cannot meet ends the process with a report.
TEST(Arena, RunningOutIsReportedOnStandardError) {
  EXPECT_DEATH(alloc(-1), "^cc: out of memory\n");
}

TEST(Symbols, SymbGrowsAndLookupsAgree) {
  feed("");
  Sym *a = slookup("abc");
  EXPECT_EQ(slookup("abc"), a);
  EXPECT_STREQ(a->name, "abc");
  EXPECT_EQ(a->macro, nullptr);
  strcpy(symb, "keep");
  ensuresymb(100000);
  EXPECT_STREQ(symb, "keep");
  std::string long_name(99999, 'z');
  Sym *z = slookup(long_name.c_str());
  EXPECT_EQ(z->name, long_name);
  EXPECT_NE(z, a);
}

// Enough names to make the table grow several times: every one is still
// found as the same symbol, with its macro, and a reset forgets them all.
TEST(Symbols, ManySymbolsKeepTheirIdentity) {
  feed("");
  std::vector<Sym *> syms;
  for (int i = 0; i < 20000; i++) {
    Sym *s = slookup(("v_" + std::to_string(i)).c_str());
    ASSERT_EQ(s->macro, nullptr) << i;
    s->macro = s->name;
    syms.push_back(s);
  }
  for (int i = 0; i < 20000; i++) {
    std::string name = "v_" + std::to_string(i);
    Sym *s = slookup(name.c_str());
    ASSERT_EQ(s, syms[i]) << name;
    ASSERT_EQ(s->name, name);
    ASSERT_EQ(s->macro, s->name);
  }
  feed("");
  EXPECT_EQ(slookup("v_123")->macro, nullptr);
}

// Names are hashed and compared a word at a time, the last word overlapping
// the one before it: at every length, a byte changed at any place makes
// another symbol, and each is found again as itself.
TEST(Symbols, NamesDifferingInOneByteAreDistinct) {
  feed("");
  for (size_t n = 1; n <= 40; n++) {
    std::string base(n, 'a');
    Sym *b = slookup(base.c_str());
    for (size_t i = 0; i < n; i++) {
      std::string other = base;
      other[i] = 'b';
      Sym *o = slookup(other.c_str());
      ASSERT_NE(o, b) << other;
      ASSERT_EQ(o->name, other);
      ASSERT_EQ(slookup(other.c_str()), o) << other;
    }
    ASSERT_EQ(slookup(base.c_str()), b) << base;
    ASSERT_EQ(b->name, base);
  }
}

TEST(Errors, PositionsFollowIncludesAndLineDirectives) {
  char path[] = "/tmp/cc-errors-XXXXXX";
  int f = mkstemp(path);
  ASSERT_GE(f, 0);
  ASSERT_EQ(write(f, "a\n#bad\n", 7), 7);
  close(f);
  std::string input =
      "one\n#include \"" + std::string(path) + "\"\n#bad\n#line 50 \"x.c\"\n#bad\n#line 7\n\n#bad\n#line 0 \"y\"\n#bad\n";
  feed(input);
  std::string text;
  Captured got = capture([&] { text = drive(); });
  unlink(path);
  EXPECT_EQ(text, "one\na\n\n");
  EXPECT_EQ(got.err, std::string(path) + ":2: unknown #: bad\nt.c:3: unknown #: bad\nx.c:50: unknown #: bad\n"
                                         "x.c:8: unknown #: bad\ny:1: unknown #: bad\n");
  EXPECT_EQ(nerrors, 5);
}

} // namespace
