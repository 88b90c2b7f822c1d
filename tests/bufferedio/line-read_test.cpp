// Brdline and Blinelen: buffered lines, lines of and over the buffer size, end of input.
#include "syscall-script.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

using biotest::Script;

class LineRead : public biotest::NullStream<O_RDONLY> {
protected:
  std::string line() {
    auto *p = static_cast<char *>(Brdline(&b, '\n'));
    return p ? std::string(p, Blinelen(&b)) : std::string();
  }
};

TEST_F(LineRead, ABufferedLineIsHandedOutWithoutARead) {
  Script s(fd);
  s.deliver("ab\ncd");
  ASSERT_EQ(Bgetc(&b), 'a');
  ASSERT_EQ(Bungetc(&b), 1);
  auto *p = static_cast<unsigned char *>(Brdline(&b, '\n'));
  EXPECT_EQ(p, b.ebuf - 5);
  EXPECT_EQ(Blinelen(&b), 3);
  EXPECT_EQ(s.reads(), 1);
  EXPECT_EQ(Bgetc(&b), 'c');
}

// Lines gathered over several reads end up at the end of the buffer, with
// the bytes after the delimiter still buffered.
TEST_F(LineRead, ALineOverSeveralReads) {
  Script s(fd);
  s.deliver("ab").deliver("cd\nef").eof();
  EXPECT_EQ(line(), "abcd\n");
  EXPECT_EQ(b.gbuf, b.ebuf - 7);
  EXPECT_EQ(b.offset + b.icount, 5);
  EXPECT_EQ(Bgetc(&b), 'e');
  EXPECT_EQ(Bgetc(&b), 'f');
  EXPECT_EQ(s.reads(), 2);
}

TEST_F(LineRead, ALineOfExactlyTheBufferSize) {
  for (int first : {int(Bsize), 100, 1}) {
    SCOPED_TRACE(first);
    ASSERT_EQ(Binit(&b, fd, O_RDONLY), 0);
    Script s(fd);
    std::string text = std::string(Bsize - 1, 'x') + "\n";
    s.deliver(text.substr(0, first));
    if (first < Bsize) s.deliver(text.substr(first));
    s.deliver("y\n");
    auto *p = static_cast<unsigned char *>(Brdline(&b, '\n'));
    EXPECT_EQ(p, b.bbuf);
    EXPECT_EQ(Blinelen(&b), Bsize);
    EXPECT_EQ(p ? std::string(reinterpret_cast<char *>(p), Bsize) : "", text);
    EXPECT_EQ(line(), "y\n");
  }
}

TEST_F(LineRead, ALineLongerThanTheBufferIsReportedNotDelivered) {
  Script s(fd);
  std::string text = "A" + std::string(Bsize - 1, 'x') + "\n";
  s.deliver(text).eof();
  EXPECT_EQ(Brdline(&b, '\n'), nullptr);
  EXPECT_EQ(Blinelen(&b), Bsize);
  EXPECT_EQ(b.gbuf, b.bbuf);
  EXPECT_EQ(Brdline(&b, '\n'), nullptr); // still full, still no delimiter: no read
  EXPECT_EQ(s.reads(), 1);
  EXPECT_EQ(Bgetc(&b), 'A');
  // With one byte taken the rest of the line fits.
  EXPECT_EQ(line(), text.substr(1));
  EXPECT_EQ(Blinelen(&b), Bsize);
}

// Bytes pushed back across a full refill lie in front of the buffer: a line
// that starts there is handed out from there; without a delimiter more than
// bsize bytes are buffered, and none of them may be dropped.
TEST_F(LineRead, BytesPushedBackInFrontOfAFullBuffer) {
  struct Case {
    const char *tail; // the last bytes before the full refill
    const char *line; // what Brdline hands out, empty for null
    int len;          // Blinelen
  };
  for (const Case &c : {Case{"\nc", "\n", 1}, Case{"cd", "", Bsize}}) {
    SCOPED_TRACE(c.tail);
    ASSERT_EQ(Binit(&b, fd, O_RDONLY), 0);
    Script s(fd);
    std::string full(Bsize, 'x');
    s.deliver(std::string("ab") + c.tail).deliver(full);
    for (int i = 0; i < 5; i++) ASSERT_GE(Bgetc(&b), 0);
    for (int i = 0; i < 3; i++) ASSERT_EQ(Bungetc(&b), 1);
    ASSERT_EQ(b.icount, -(Bsize + 2));
    EXPECT_EQ(line(), c.line);
    EXPECT_EQ(Blinelen(&b), c.len);
    EXPECT_EQ(s.reads(), 2);
    std::string rest = std::string(c.tail).substr(std::string(c.line).size()) + full;
    std::string got;
    for (size_t i = 0; i < rest.size(); i++) got += static_cast<char>(Bgetc(&b));
    EXPECT_EQ(got, rest);
  }
}

TEST_F(LineRead, EndOfInputWithoutADelimiter) {
  Script s(fd);
  s.deliver("abc").eof().eof();
  EXPECT_EQ(Brdline(&b, '\n'), nullptr);
  EXPECT_EQ(Blinelen(&b), 3);
  EXPECT_EQ(b.state, Bractive);
  EXPECT_EQ(b.gbuf, b.ebuf - 3);
  for (char c : std::string("abc")) EXPECT_EQ(Bgetc(&b), c);
  EXPECT_EQ(Brdline(&b, '\n'), nullptr);
  EXPECT_EQ(Blinelen(&b), 0);
  EXPECT_EQ(s.reads(), 3);
}

TEST_F(LineRead, AFailedReadKeepsTheUnfinishedLine) {
  Script s(fd);
  s.deliver("ab").fail_read().deliver("c\n");
  EXPECT_EQ(Brdline(&b, '\n'), nullptr);
  EXPECT_EQ(Blinelen(&b), 2);
  EXPECT_EQ(b.state, Bractive);
  EXPECT_EQ(line(), "abc\n"); // the next call reads on
}

TEST_F(LineRead, NothingBufferedInAStateWithoutReading) {
  Script s(fd);
  s.deliver("a").eof();
  ASSERT_EQ(Bgetc(&b), 'a');
  ASSERT_EQ(Bgetc(&b), Beof);
  ASSERT_EQ(b.state, Bracteof);
  b.rdline = 9;
  EXPECT_EQ(Brdline(&b, '\n'), nullptr);
  EXPECT_EQ(Blinelen(&b), 0);
  EXPECT_EQ(b.state, Bractive);
  EXPECT_EQ(s.reads(), 2);

  ASSERT_EQ(Binit(&b, fd, O_WRONLY), 0);
  b.rdline = 9;
  EXPECT_EQ(Brdline(&b, '\n'), nullptr);
  EXPECT_EQ(Blinelen(&b), 0);
  EXPECT_EQ(b.state, Bwactive);
  EXPECT_EQ(b.ocount, -Bsize);
  EXPECT_EQ(s.reads(), 2);
}

TEST(LineReadFile, LinesOfARealFile) {
  std::string text;
  for (int i = 0; i < 3000; i++) text += std::string(i % 17, 'a' + i % 26) + "\n";
  biotest::TempFile f(text);
  Biobuf *b = Bopen(f.path().c_str(), O_RDONLY);
  ASSERT_NE(b, nullptr);
  std::string got;
  while (auto *p = static_cast<char *>(Brdline(b, '\n'))) got.append(p, Blinelen(b));
  EXPECT_EQ(got, text);
  EXPECT_EQ(Blinelen(b), 0);
  Bterm(b);
}

// Every line length up to past two 64-byte blocks, at every offset in the
// buffer, with delimiters of either sign and filler bytes one bit away from
// them: each line comes back whole, with the length it was written with.
TEST(LineReadFile, EveryLineLengthWithDelimitersOfAnyByte) {
  for (int d : {int{'\n'}, 0x00, 0x80, 0xff}) {
    SCOPED_TRACE(d);
    std::string text;
    std::vector<int> lengths;
    for (int i = 0; text.size() < 3 * Bsize; i++) {
      int n = (i * 7) % 150;
      for (int k = 0; k < n; k++) text += static_cast<char>(d ^ (k % 3 == 0 ? 1 : k % 3 == 1 ? 0x80 : 0x20));
      text += static_cast<char>(d);
      lengths.push_back(n + 1);
    }
    biotest::TempFile f(text);
    Biobuf *b = Bopen(f.path().c_str(), O_RDONLY);
    ASSERT_NE(b, nullptr);
    std::string got;
    size_t i = 0;
    // The delimiter as a plain char of the platform passes it: only its low 8 bits count.
    while (auto *p = static_cast<char *>(Brdline(b, static_cast<char>(d)))) {
      ASSERT_LT(i, lengths.size());
      ASSERT_EQ(Blinelen(b), lengths[i]) << "line " << i;
      got.append(p, Blinelen(b));
      i++;
    }
    EXPECT_EQ(i, lengths.size());
    EXPECT_EQ(got, text);
    EXPECT_EQ(Blinelen(b), 0);
    Bterm(b);
  }
}

} // namespace
