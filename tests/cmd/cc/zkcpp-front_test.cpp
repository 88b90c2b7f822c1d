// zkcpp's front end driven as a library, as the fuzzer drives it: a main
// text from memory, a file whose reads come in pieces the test chooses, and
// the arena given back between runs.
#include "cc.h"
#include "zkcpp-expander.h"
#include "zkcpp-output.h"
#include "zkcpp-scanner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace zk::cc::detail {
void release_arena();
}

// Reads of one descriptor return the pieces given, one a read, then the end
// (the test links with --wrap=read), as a pipe may deliver a file.
static int pieces_fd = -1;
static std::vector<std::string> pieces;
static size_t next_piece;
extern "C" ssize_t __real_read(int fd, void *b, size_t n);
extern "C" ssize_t __wrap_read(int fd, void *b, size_t n) {
  if (fd != pieces_fd) return __real_read(fd, b, n);
  if (next_piece == pieces.size()) return 0;
  const std::string &p = pieces[next_piece++];
  size_t k = p.size() < n ? p.size() : n;
  memcpy(b, p.data(), k);
  return static_cast<ssize_t>(k);
}

// Mappings given back are counted (the test links with --wrap=munmap).
static int unmaps;
extern "C" int __real_munmap(void *p, size_t n);
extern "C" int __wrap_munmap(void *p, size_t n) {
  unmaps++;
  return __real_munmap(p, n);
}

namespace {

// What the preprocessor writes for the input set up by start, through a
// temporary file.
template <typename F> std::string preprocessed(F start) {
  ccinit();
  memset(debug, 0, sizeof debug);
  FILE *tmp = tmpfile();
  EXPECT_NE(tmp, nullptr);
  zk::zkcpp::Output out;
  out.fd = fileno(tmp);
  zk::zkcpp::Expander ex;
  newio();
  pushio();
  start();
  zk::zkcpp::preprocess(out, ex);
  out.flush();
  ccinit();
  std::string text;
  rewind(tmp);
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, tmp)) > 0) text.append(buf, n);
  fclose(tmp);
  return text;
}

// A main text from memory may end without a newline, right after a name:
// the end read past the name is no byte of the expansion.
TEST(ZkcppFront, AMacroThatEndsATextInMemoryExpandsToItsBody) {
  static char text[] = "#define A x\nA";
  std::string out = preprocessed([] { newtext(const_cast<char *>("t.c"), text, sizeof text - 1); });
  EXPECT_EQ(out, "# 1 \"t.c\"\n\nx\n");
}

// A '#' that ends what one read gave, with blanks left in the buffer behind
// it from the read before: the directive is read from the next piece, and a
// #pragma still reaches the output.
TEST(ZkcppFront, ADirectiveCutAfterItsHashByAShortRead) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pieces_fd = fds[0];
  pieces = {"a  b\n", "#", "pragma x\nend\n"};
  next_piece = 0;
  std::string out = preprocessed([&] { newfile(const_cast<char *>("t.c"), fds[0]); });
  pieces_fd = -1;
  close(fds[1]);
  EXPECT_EQ(out, "# 1 \"t.c\"\na  b\n#pragma x\nend\n");
}

// Giving the arena back frees the chunks a run took but the last, and
// empties the symbol table, also after runs that fitted in the one chunk
// kept; what alloc hands out afterwards is zeroed.
TEST(ZkcppFront, ReleasingTheArenaForgetsEverySymbol) {
  for (int32 big : {300000, 0, 0}) {
    static char text[] = "#define M 1\nM\n";
    EXPECT_EQ(preprocessed([] { newtext(const_cast<char *>("t.c"), text, sizeof text - 1); }),
              "# 1 \"t.c\"\n\n1\n");
    if (big > 0) memset(alloc(big), 'z', static_cast<size_t>(big));
    int before = unmaps;
    zk::cc::detail::release_arena();
    if (big > 0) {
      EXPECT_GE(unmaps - before, 1) << "no chunk was freed";
    }
    EXPECT_EQ(slookup("M")->macro, nullptr) << big;
    auto *p = static_cast<char *>(alloc(64));
    for (int i = 0; i < 64; i++) ASSERT_EQ(p[i], 0) << big;
  }
}

} // namespace
