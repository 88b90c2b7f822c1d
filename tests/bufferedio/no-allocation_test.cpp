// Only Brdstr allocates: input, line reading, output, formatted output and
// seeking run with every malloc and realloc counted and refused.
#include "../portlib/fmt/alloc-wrap.h"
#include "syscall-script.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

namespace alloc = zk::test::alloc;
using biotest::TempFile;

// Sends some sixty kilobytes of text through a reading and a writing stream while the allocator
// refuses every request, and checks the results once it is disarmed. The text, the files and the
// streams are set up before arming, since building strings needs memory. Results wait in plain
// locals until disarming, so that the assertions cannot add to the counts.
TEST(NoAllocation, StreamOperations) {
  std::string text;
  for (int i = 0; i < 3000; i++) text += "line " + std::to_string(i) + " caf\xc3\xa9 3.25\n";
  TempFile in(text), out;
  int fi = open(in.path().c_str(), O_RDONLY), fo = open(out.path().c_str(), O_WRONLY);
  Biobuf r, w;
  ASSERT_EQ(Binit(&r, fi, O_RDONLY), 0);
  ASSERT_EQ(Binit(&w, fo, O_WRONLY), 0);

  alloc::arm(0, 0);
  long bytes = 0, lines = 0, runes = 0;
  for (int i = 0; i < 1000; i++, bytes++) Bgetc(&r);
  // The last of the 1000 bytes goes back and comes again with the first Brdline, so it is taken
  // off the count.
  Bungetc(&r);
  bytes--;
  while (Brdline(&r, '\n') != nullptr) {
    bytes += Blinelen(&r);
    lines++;
  }
  vlong end = Boffset(&r);
  Bseek(&r, 0, 0);
  for (long c; (c = Bgetrune(&r)) >= 0;) runes++;
  Bseek(&r, 5, 0);
  double d = 0;
  int got = Bgetd(&r, &d);
  for (int i = 0; i < 3 * Bsize; i++) Bputc(&w, 'a' + i % 26);
  Bwrite(&w, text.data(), static_cast<long>(text.size()));
  Bprint(&w, "%d %s %g\n", 42, "caf\xc3\xa9", 2.5);
  int flushed = Bflush(&w);
  alloc::disarm();

  EXPECT_EQ(alloc::mallocs, 0);
  EXPECT_EQ(alloc::reallocs, 0);
  EXPECT_EQ(bytes, static_cast<long>(text.size()));
  EXPECT_EQ(end, static_cast<vlong>(text.size()));
  EXPECT_GT(lines, 2900);
  // Each line holds one two-byte rune, so 3000 lines have 3000 fewer runes than bytes.
  EXPECT_EQ(runes, static_cast<long>(text.size()) - 3000);
  EXPECT_EQ(got, 1);
  EXPECT_EQ(d, 0.0); // "line 0 ..." from offset 5: the digit 0
  EXPECT_EQ(flushed, 0);
  EXPECT_EQ(Bterm(&w), 0);
  close(fi);
  close(fo);
  EXPECT_EQ(out.contents().size(), 3 * Bsize + text.size() + std::string("42 caf\xc3\xa9 2.5\n").size());
}

} // namespace
