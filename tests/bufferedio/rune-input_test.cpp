// Bgetrune and Bungetrune: sequences of every length, refills inside a rune, ill-formed input.
#include "syscall-script.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

using biotest::Script;

using RuneInput = biotest::NullStream<O_RDONLY>;

struct RuneCase {
  const char *name;
  std::string input;
  int32 rune;
  int runesize;
  std::string rest; // the bytes Bgetc delivers after the rune
};

TEST_F(RuneInput, DecodesOneRuneAndLeavesTheRest) {
  const RuneCase cases[] = {
      {"ascii", "Ax", 'A', 1, "x"},
      {"two bytes", "\xC3\xA9x", 0xE9, 2, "x"},
      {"three bytes", "\xE2\x98\xBAx", 0x263A, 3, "x"},
      {"four bytes", "\xF0\x9F\x98\x80x", 0x1F600, 4, "x"},
      {"lead then ascii",
       "\xE2"
       "AB",
       Runeerror, 1, "AB"},
      {"three-byte lead, ascii third",
       "\xE2\x98"
       "A",
       Runeerror, 1,
       "\x98"
       "A"},
      {"four-byte lead, ascii fourth", "\xF0\x9F\x98x", Runeerror, 1, "\x9F\x98x"},
      {"lone continuation", "\x80x", Runeerror, 1, "x"},
      {"byte FF", "\xFF\xC3\xA9", Runeerror, 1, "\xC3\xA9"},
      {"surrogate", "\xED\xA0\x80", Runeerror, 1, "\xA0\x80"},
      {"lead then NUL", std::string("\xC3\0x", 3), Runeerror, 1, std::string("\0x", 2)}, // a NUL is a byte
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Binit(&b, fd, O_RDONLY), 0);
    Script s(fd);
    s.deliver(c.input).eof();
    EXPECT_EQ(Bgetrune(&b), c.rune);
    EXPECT_EQ(b.runesize, c.runesize);
    std::string rest;
    for (int ch; (ch = Bgetc(&b)) != Beof;) rest += static_cast<char>(ch);
    EXPECT_EQ(rest, c.rest);
  }
}

// The rune's first byte is the last byte of one refill, its second byte the
// first of the next; the refills are short or fill the buffer.
TEST_F(RuneInput, ARuneStraddlingARefillIsDecodedAndPushedBackWhole) {
  for (int before : {3, int(Bsize) - 1}) {
    SCOPED_TRACE(before);
    ASSERT_EQ(Binit(&b, fd, O_RDONLY), 0);
    Script s(fd);
    s.deliver(std::string(before, '.') + "\xC3").deliver("\xA9z");
    for (int i = 0; i < before; i++) ASSERT_EQ(Bgetc(&b), '.');
    EXPECT_EQ(Bgetrune(&b), 0xE9);
    EXPECT_EQ(b.runesize, 2);
    EXPECT_EQ(s.reads(), 2);
    EXPECT_EQ(Bungetrune(&b), 1);
    EXPECT_EQ(b.runesize, 0);
    EXPECT_EQ(Bgetrune(&b), 0xE9);
    EXPECT_EQ(Bgetc(&b), 'z');
  }
}

TEST_F(RuneInput, EndOfInput) {
  Script s(fd);
  s.deliver("a").eof().deliver("\xE2\x98").eof();
  EXPECT_EQ(Bgetrune(&b), 'a');
  b.runesize = 7;
  EXPECT_EQ(Bgetrune(&b), Beof); // at end of input: runesize 1
  EXPECT_EQ(b.runesize, 1);
  EXPECT_EQ(Bgetc(&b), Beof); // the second report re-arms the stream
  // A sequence cut by end of input: Beof, the bytes stay taken and runesize is kept.
  b.runesize = 7;
  EXPECT_EQ(Bgetrune(&b), Beof);
  EXPECT_EQ(b.runesize, 7);
  EXPECT_EQ(b.icount, 0);
}

TEST_F(RuneInput, PushBackOfARuneOnlyOnceAndOnlyWhileReading) {
  Script s(fd);
  s.deliver("a\xE2\x98\xBA");
  EXPECT_EQ(Bgetc(&b), 'a');
  EXPECT_EQ(Bgetrune(&b), 0x263A);
  EXPECT_EQ(Bungetrune(&b), 1);
  EXPECT_EQ(Bungetrune(&b), 1); // nothing more to give back
  EXPECT_EQ(Bgetrune(&b), 0x263A);
  // Never in front of the buffer's storage, whatever runesize says.
  int before = b.icount;
  b.runesize = b.bsize + Bungetsize + 1;
  EXPECT_EQ(Bungetrune(&b), Beof);
  EXPECT_EQ(b.icount, before);

  ASSERT_EQ(Binit(&b, fd, O_WRONLY), 0);
  b.runesize = 3;
  EXPECT_EQ(Bungetrune(&b), Beof);
  EXPECT_EQ(b.icount, 0);
  EXPECT_EQ(b.runesize, 3);
}

// Bytes pushed back over a whole buffer and the push-back room in front of
// it: the rune read from the very front of that room goes back as well.
TEST_F(RuneInput, ARuneReadFromTheFrontOfThePushBackRoomGoesBack) {
  Script s(fd);
  s.deliver(Bsize);
  EXPECT_EQ(Bgetc(&b), biotest::pattern(0));
  for (int i = 0; i < 1 + Bungetsize; i++) ASSERT_EQ(Bungetc(&b), 1) << i;
  EXPECT_EQ(Bungetc(&b), Beof); // no room further in front
  EXPECT_GE(Bgetrune(&b), 0); // whatever the room holds before the first data
  EXPECT_GE(b.runesize, 1);
  EXPECT_EQ(Bungetrune(&b), 1);
  EXPECT_EQ(Bbuffered(&b), Bsize + Bungetsize);
}

} // namespace
