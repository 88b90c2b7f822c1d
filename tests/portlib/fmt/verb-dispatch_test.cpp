// Verb dispatch: positional arguments of mixed widths, widths and precisions
// from arguments, installed verbs, unknown verbs and Rune format strings.
#include "format-capture.h"
#include "installed-verbs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using zk::test::CaptureSink;
using zk::test::sfmt;

TEST(VerbDispatch, PositionalArgumentsOfEveryWidth) {
  EXPECT_EQ(sfmt("%3$d %4$06d %2$d %1$d", 444, 333, 111, 222), "111 000222 333 444");
  // The width of argument 4 comes from argument 5; the 0 after it still asks
  // for zero padding, the 6 does not replace the width.
  EXPECT_EQ(sfmt("%3$d %4$*5$06d %2$d %1$d", 444, 333, 111, 222, 20), "111 00000000000000000222 333 444");
  EXPECT_EQ(sfmt("%3$hd %4$*5$06d %2$d %1$d", 444, 333, 111, 222, 20), "111 00000000000000000222 333 444");
  EXPECT_EQ(sfmt("%3$lld %4$*5$06d %2$d %1$d", 444, 333, 111LL, 222, 20), "111 00000000000000000222 333 444");
  EXPECT_EQ(sfmt("%4$*5$d|%4$-*5$d|", 0, 0, 0, 7, 3), "  7|7  |");
  // Each argument found by the types of those before it, whatever their order.
  const Rune runes[] = {'R', 0};
  EXPECT_EQ(sfmt("%6$S %5$C %4$c %3$lld %2$.2f %1$s %7$*8$.*9$f", "str", 2.5, -1LL << 40, 'c', 0x263A, runes,
                 3.14159, 8, 3),
            "R \xe2\x98\xba c -1099511627776 2.50 str    3.142");
  EXPECT_EQ(sfmt("%2$ld %1$p", reinterpret_cast<void *>(0x10), -3L), "-3 0x10");
}

// A star may name any argument from the first on, also one that a verb
// takes as well.
TEST(VerbDispatch, AStarNamesTheFirstArgument) {
  EXPECT_EQ(sfmt("%2$*1$d|%2$.*1$d|%1$*1$d", 3, 7), "  7|007|  3");
}

// A position may be written with zeros in front; zeros without a '$' are
// the 0 flag before a width, and "%00$d" names no argument: the output stops
// there.
TEST(VerbDispatch, APositionMayBeginWithZeros) {
  EXPECT_EQ(sfmt("%02$d %01$d|%004d|%00$d", 5, 6), "6 5|0005|");
}

TEST(VerbDispatch, PositionalStateDoesNotOutliveACall) {
  EXPECT_EQ(sfmt("%2$lld %1$d", 1, 2LL), "2 1");
  // Had the types of the call above survived, argument 2 would be taken as
  // 64 bits here.
  EXPECT_EQ(sfmt("%2$d %1$f %3$d", 0.5, 7, 9), "7 0.500000 9");
  EXPECT_EQ(sfmt("%d %d", 5, 6), "5 6");
}

TEST(VerbDispatch, WidthsAndPrecisionsFromArguments) {
  EXPECT_EQ(sfmt("[%*d][%-*d][%*d][%.*d][%.*f]", 4, 1, 3, 2, -3, 3, 3, 5, -1, 0.5),
            "[   1][2  ][3  ][005][0.500000]");
  EXPECT_EQ(sfmt("[%*d]", INT_MIN, 1).size(), 2047u); // cut by the buffer, without overflow
  // Literal digits that overflow saturate instead of wrapping.
  char buf[16];
  EXPECT_EQ(snprint(buf, sizeof buf, "%99999999999d", 1), 15);
  // Digits after a width from '*' never replace it.
  EXPECT_EQ(sfmt("[%*05d][%*5d]", 3, 1, 2, 1), "[001][ 1]");
}

TEST(VerbDispatch, UnknownVerbsAndATrailingPercentStandAsWritten) {
  EXPECT_EQ(sfmt("a%-5.2yb|%\xe2\x98\xba|%"), "a%-5.2yb|%\xe2\x98\xba|%");
  EXPECT_EQ(sfmt("%ll"), "%ll");
}

// An unknown verb, or the format's end, after a position or a star stands as
// written and takes no argument: every ASCII character that is neither a
// built-in verb nor read before one, and the first one past ASCII.
TEST(VerbDispatch, UnknownVerbsAfterAPositionOrAStarStandAsWritten) {
  const std::string known = "diuoxXbcCpsSeEfFgG%-+ #'.*$hlzjt0123456789";
  std::vector<std::string> verbs = {"\xc2\x80"};
  for (int c = 1; c < 128; c++)
    if (known.find(static_cast<char>(c)) == std::string::npos)
      verbs.push_back(std::string(1, static_cast<char>(c)));
  for (const std::string &verb : verbs)
    for (const char *shape : {"%1$", "%*", "%2$.*1$"}) {
      std::string fmt = std::string("<") + shape + verb + "|%d>";
      EXPECT_EQ(sfmt(fmt.c_str(), 5), std::string("<") + shape + verb + "|5>") << testing::PrintToString(fmt);
    }
  for (const char *fmt : {"<%1$", "<%*", "<%2$.*1$"}) EXPECT_EQ(sfmt(fmt, 5), fmt);
}

int seen_width, seen_prec;
ulong seen_flags;
Rune seen_verb;

// Prints its int argument in brackets and records what it found.
int bracket_verb(Fmt *f) {
  seen_width = f->width;
  seen_prec = f->prec;
  seen_flags = f->flags;
  seen_verb = f->r;
  int v = va_arg(f->args, int);
  return fmtprint(f, "[%d]", v);
}

int failing_verb(Fmt *f) {
  (void)va_arg(f->args, int);
  return -1;
}

TEST(VerbDispatch, InstalledVerbs) {
  ASSERT_EQ(fmtinstall(0x263A, bracket_verb), 0);
  ASSERT_EQ(fmtinstall('k', bracket_verb), 0);
  EXPECT_EQ(sfmt("%-7.3\xe2\x98\xba %d", 42, 5), "[42] 5");
  EXPECT_EQ(seen_verb, 0x263Au);
  EXPECT_EQ(seen_width, 7);
  EXPECT_EQ(seen_prec, 3);
  EXPECT_EQ(seen_flags & (FmtLeft | FmtWidth | FmtPrec), static_cast<ulong>(FmtLeft | FmtWidth | FmtPrec));
  EXPECT_EQ(sfmt("%2$k %1$k", 1, 2), "[2] [1]");
  // No digits, no width: a handler is told only what the conversion says.
  sfmt("%+.2k", 1);
  EXPECT_EQ(seen_flags & (FmtWidth | FmtPrec | FmtSign), static_cast<ulong>(FmtPrec | FmtSign));
  // A negative precision from an argument is no precision: a handler sees 0.
  EXPECT_EQ(sfmt("%.*k", -5, 6), "[6]");
  EXPECT_EQ(seen_prec, 0);
  EXPECT_EQ(seen_flags & FmtPrec, 0u);
  // A width of 0 from an argument is a width, not a '-'.
  EXPECT_EQ(sfmt("%*k", 0, 6), "[6]");
  EXPECT_EQ(seen_flags & (FmtWidth | FmtLeft), static_cast<ulong>(FmtWidth));
  // Widths up to INT_MAX are read exactly, larger ones saturate.
  const struct {
    const char *fmt;
    int width;
  } widths[] = {{"%2147483640k", 2147483640}, {"%2147483647k", INT_MAX}, {"%2147483648k", INT_MAX},
                {"%99999999999k", INT_MAX}};
  for (const auto &c : widths) {
    sfmt(c.fmt, 1);
    EXPECT_EQ(seen_width, c.width) << c.fmt;
  }

  // A handler's failure fails the formatting call.
  ASSERT_EQ(fmtinstall('k', failing_verb), 0);
  CaptureSink<char> s;
  int rc;
  EXPECT_EQ(s.format(&rc, "ab%kcd", 1), "ab");
  EXPECT_EQ(rc, -1);

  for (int c : {0, -1, 0x110000, int{'-'}, int{'0'}, int{'7'}, int{'.'}, int{'*'}, int{'l'}, int{'$'}})
    EXPECT_EQ(fmtinstall(c, bracket_verb), -1) << c;
  EXPECT_EQ(fmtinstall('k', nullptr), -1);
  // The first and the last code point are verbs like any other.
  ASSERT_EQ(fmtinstall(1, bracket_verb), 0);
  ASSERT_EQ(fmtinstall(0x10FFFF, bracket_verb), 0);
  EXPECT_EQ(sfmt("%\x01 %\xf4\x8f\xbf\xbf", 3, 4), "[3] [4]");
}

// Prints its double argument in angle brackets.
int angle_verb(Fmt *f) {
  double v = va_arg(f->args, double);
  return fmtprint(f, "<%g>", v);
}

TEST(VerbDispatch, AVerbThatReplacesABuiltInKeepsItsArgumentType) {
  // Argument 1 is stepped over as the double that f takes, not as a pointer.
  ASSERT_EQ(fmtinstall('f', angle_verb), 0);
  EXPECT_EQ(sfmt("%2$d %1$f", 2.5, 7), "7 <2.5>");
}

// "%" and the verb's UTF-8 bytes.
std::string verb_format(Rune verb) {
  char buf[UTFmax + 2] = "%";
  buf[1 + runetochar(buf + 1, &verb)] = 0;
  return buf;
}

TEST(VerbDispatch, InstallingFromTwoThreadsAtOnceKeepsEveryVerb) {
  // Each round both threads install their own verbs and then a common set,
  // at the same moment; then every verb must be found, each common one in
  // one slot only, so that the table still has room for the rest.
  constexpr int kOwn = 16, kCommon = 16, kRest = 64 - 2 * kOwn - kCommon;
  for (int round = 0; round < 20; round++) {
    zk::fmt::detail::reset_installed_verbs();
    std::atomic<int> ready{0};
    std::atomic<int> failures{0};
    auto install = [&](Rune own) {
      ready++;
      while (ready.load() < 2) {
      }
      for (Rune i = 0; i < kOwn; i++) failures += fmtinstall(static_cast<int>(own + i), bracket_verb) != 0;
      for (Rune i = 0; i < kCommon; i++)
        failures += fmtinstall(static_cast<int>(0x5000 + i), bracket_verb) != 0;
    };
    std::thread a(install, 0x4E00), b(install, 0x4F00);
    a.join();
    b.join();
    ASSERT_EQ(failures.load(), 0) << "round " << round;
    for (Rune i = 0; i < kRest; i++)
      ASSERT_EQ(fmtinstall(static_cast<int>(0x5100 + i), bracket_verb), 0) << round;
    EXPECT_EQ(fmtinstall(0x5200, bracket_verb), -1) << "the table should be full";
    std::vector<Rune> all;
    for (Rune first : {0x4E00, 0x4F00})
      for (Rune i = 0; i < kOwn; i++) all.push_back(first + i);
    for (Rune i = 0; i < kCommon; i++) all.push_back(0x5000 + i);
    for (Rune verb : all) ASSERT_EQ(sfmt(verb_format(verb).c_str(), 3), "[3]") << std::hex << verb;
  }
}

// The engine looks only at the slots counted as installed: the count must
// follow the table exactly, also when it is full, so that a lookup never
// reads past its last slot.
TEST(VerbDispatch, CountsExactlyTheInstalledVerbs) {
  const auto &count = zk::fmt::detail::installed_verbs;
  EXPECT_EQ(count.load(), 0);
  for (int i = 1; i <= 64; i++) {
    ASSERT_EQ(fmtinstall(0x6000 + i, bracket_verb), 0);
    ASSERT_EQ(count.load(), i);
    ASSERT_EQ(fmtinstall(0x6000 + i, bracket_verb), 0); // installed again: the same slot
    ASSERT_EQ(count.load(), i);
  }
  EXPECT_EQ(fmtinstall(0x7000, bracket_verb), -1);
  EXPECT_EQ(count.load(), 64);
  // A verb not in the full table is looked for in every slot and no further.
  EXPECT_EQ(sfmt("%\xe7\x80\x80 %d", 5), "%\xe7\x80\x80 5");
  EXPECT_EQ(sfmt(verb_format(0x6040).c_str(), 7), "[7]");
}

TEST(VerbDispatch, AResetTableHasOnlyTheBuiltInVerbs) {
  ASSERT_EQ(fmtinstall('k', bracket_verb), 0);
  ASSERT_EQ(fmtinstall('x', bracket_verb), 0);
  EXPECT_EQ(sfmt("%k %x", 1, 10), "[1] [10]");
  zk::fmt::detail::reset_installed_verbs();
  EXPECT_EQ(sfmt("%k %x", 10), "%k a");
}

TEST(VerbDispatch, PositionalArgumentsOutOfRangeFail) {
  CaptureSink<char> s;
  int rc;
  // 128 is the last position there is.
  EXPECT_EQ(s.format(&rc, "%128$d %1$d %127$d", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                     19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
                     41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62,
                     63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84,
                     85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105,
                     106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123,
                     124, 125, 126, 127, 128),
            "128 1 127");
  EXPECT_EQ(rc, 9);
  s.format(&rc, "%129$d", 1);
  EXPECT_EQ(rc, -1);
  s.format(&rc, "%0$d", 1);
  EXPECT_EQ(rc, -1);
  s.format(&rc, "%1$*0$d", 1);
  EXPECT_EQ(rc, -1);
}

// Calls __fmtdispatch directly on fmt (just past a '%') with args.
const void *dispatch(Fmt *f, const void *fmt, int isrunes, ...) {
  va_list ap;
  va_start(ap, isrunes);
  va_copy(f->args, ap);
  const void *end = __fmtdispatch(f, fmt, isrunes);
  va_end(f->args);
  va_end(ap);
  return end;
}

TEST(VerbDispatch, DispatchesFromRuneAndUtf8Formats) {
  CaptureSink<char> s;
  const Rune fmt[] = {'%', '5', 'd', '|', 0};
  EXPECT_EQ(dispatch(&s.f, fmt + 1, 1, 42), fmt + 3);
  const Rune pos[] = {'%', '2', '$', 'd', 0};
  EXPECT_EQ(dispatch(&s.f, pos + 1, 1, 1, 2), pos + 4);
  // Argument 1 is a double, as the rest of the Rune format says: stepping
  // over it as an int would reach the wrong argument 2.
  const Rune mixed[] = {'%', '2', '$', 'd', ' ', '%', '1', '$', 'f', 0};
  EXPECT_EQ(dispatch(&s.f, mixed + 1, 1, 2.5, 7), mixed + 4);
  const char *text = "%-3s!";
  EXPECT_EQ(dispatch(&s.f, text + 1, 0, "x"), text + 4);
  const Rune bare[] = {'%', 0};
  EXPECT_EQ(dispatch(&s.f, bare + 1, 1), bare + 1); // never past the end
  CaptureSink<char>::flush(&s.f);
  EXPECT_EQ(s.out, "   4227x  %");
  EXPECT_EQ(s.f.nfmt, 11);

  // The conversion being dispatched types its own arguments too: the width,
  // argument 2, is found past the double it formats. (A window that cannot
  // grow, so that a wrong width fails instead of filling memory.)
  Fmt b;
  char room[32];
  std::memset(&b, 0, sizeof b);
  b.start = b.to = room;
  b.stop = room + sizeof room;
  fmtlocaleinit(&b, nullptr, nullptr, nullptr);
  const char *own = "%1$*2$.1f";
  EXPECT_EQ(dispatch(&b, own + 1, 0, 2.5, 6), own + 9);
  EXPECT_EQ(std::string(room, static_cast<char *>(b.to)), "   2.5");
}

// The common shapes ('-', '0' or '\'', a short width, l or ll) are read in
// one pass: a handler is told exactly what they say, no more.
TEST(VerbDispatch, AHandlerIsToldExactlyWhatTheCommonShapesSay) {
  ASSERT_EQ(fmtinstall('k', bracket_verb), 0);
  const struct {
    const char *fmt;
    ulong flags;
    int width;
  } cases[] = {
      {"%k", 0, 0},
      {"%-k", FmtLeft, 0},
      {"%0k", FmtZero, 0},
      {"%'k", FmtApost, 0},
      {"%lk", FmtLong, 0},
      {"%llk", FmtVLong, 0},
      {"%5k", FmtWidth, 5},
      {"%-12lk", FmtLeft | FmtWidth | FmtLong, 12},
      {"%012llk", FmtZero | FmtWidth | FmtVLong, 12},
      {"%'99k", FmtApost | FmtWidth, 99},
      {"%123456k", FmtWidth, 123456},
      {"%1234567k", FmtWidth, 1234567},
  };
  for (const auto &c : cases) {
    seen_flags = ~ulong{0};
    seen_width = -1;
    EXPECT_EQ(sfmt(c.fmt, 4), "[4]") << c.fmt;
    EXPECT_EQ(seen_flags, c.flags) << c.fmt;
    EXPECT_EQ(seen_width, c.width) << c.fmt;
  }
}

// The format's end after a '%' is no verb, not even with verb 1 installed.
TEST(VerbDispatch, TheFormatsEndIsNoVerb) {
  ASSERT_EQ(fmtinstall(1, bracket_verb), 0);
  EXPECT_EQ(sfmt("%\x01|%", 3), "[3]|%");
  EXPECT_EQ(sfmt("%-5", 3), "%-5");
  EXPECT_EQ(sfmt("%2$", 3), "%2$");
  EXPECT_EQ(sfmt("%*", 3), "%*");
}

// A byte that begins no UTF-8 sequence is no verb of its value: U+0080 is
// written C2 80, a lone 80 byte reads as Runeerror.
TEST(VerbDispatch, AStrayByteIsNotTheVerbOfItsValue) {
  ASSERT_EQ(fmtinstall(0x80, bracket_verb), 0);
  EXPECT_EQ(sfmt("%\xc2\x80|%\x80|%-\x80", 3), "[3]|%\x80|%-\x80");
}

} // namespace
