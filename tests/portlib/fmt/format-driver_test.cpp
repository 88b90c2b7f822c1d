// dofmt: literal text and verbs through windows of every small size, the
// count it returns, and failure part way.
#include "format-capture.h"
#include "installed-verbs.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using zk::test::CaptureSink;
using zk::test::sfmt;

TEST(FormatDriver, OutputIsTheSameThroughAnyWindow) {
  const char *fmt = "x\xc3\xa9y %s|%5d|%-4C|%'lld|%.3f|%q%% \xe2\x98\xba\xf0\x9f\x98\x80!";
  std::string want = "x\xc3\xa9y \xe6\x97\xa5\xe6\x9c\xac|   42|\xe2\x98\xba   |1,234,567|2.500|%q% "
                     "\xe2\x98\xba\xf0\x9f\x98\x80!";
  for (int units = 4; units <= 40; units++) {
    CaptureSink<char> s(units);
    int rc;
    EXPECT_EQ(s.format(&rc, fmt, "\xe6\x97\xa5\xe6\x9c\xac", 42, 0x263A, 1234567LL, 2.5), want) << units;
    EXPECT_EQ(rc, static_cast<int>(want.size()));
    EXPECT_EQ(s.f.nfmt, rc);

    CaptureSink<Rune> r(units / 4 + 1);
    std::u32string runes = r.format(&rc, fmt, "\xe6\x97\xa5\xe6\x9c\xac", 42, 0x263A, 1234567LL, 2.5);
    EXPECT_EQ(runes, U"x\u00e9y \u65e5\u672c|   42|\u263a   |1,234,567|2.500|%q% \u263a\U0001F600!");
    EXPECT_EQ(rc, static_cast<int>(runes.size()));
  }
}

TEST(FormatDriver, ReturnsWhatThisCallAdded) {
  CaptureSink<char> s;
  int rc;
  s.format(&rc, "abc");
  EXPECT_EQ(rc, 3);
  s.format(&rc, "%d", 12345);
  EXPECT_EQ(rc, 5);
  EXPECT_EQ(s.f.nfmt, 8);
  s.format(&rc, "");
  EXPECT_EQ(rc, 0);
}

TEST(FormatDriver, CopiesLiteralRunsOfAnyLengthAndBytes) {
  // Short runs and long ones are searched differently; either way every byte
  // up to the next '%' is text, control characters included.
  for (int len = 0; len <= 20; len++) {
    for (char b : {'\x01', '\x1f', '\x7f', 'x'}) {
      std::string head = std::string(static_cast<size_t>(len), 'a') + b;
      EXPECT_EQ(sfmt((head + "%d" + b).c_str(), 5), head + "5" + b) << len << " " << int(b);
    }
  }
}

int refuse(Fmt *) {
  return 0;
}

TEST(FormatDriver, FailsWhenTheSinkCannotMakeRoom) {
  struct Case {
    const char *fmt, *kept;
  };
  for (const Case &c :
       {Case{"abcdefghij", "abcd"}, Case{"ab%sij", "abcd"}, Case{"%10s", "    "}, Case{"%s%f", "cdef"}}) {
    CaptureSink<char> s(4);
    s.f.flush = refuse;
    int rc;
    EXPECT_EQ(s.format(&rc, c.fmt, "cdefgh", 1.0), c.kept) << c.fmt; // what fit stays, counted
    EXPECT_EQ(rc, -1) << c.fmt;
    EXPECT_EQ(s.f.nfmt, 4) << c.fmt;
  }
}

// Bare %d, %x and %s take a shorter road than verbs with flags; their
// output must not differ from the C library's, in any window and either sink.
TEST(FormatDriver, BareVerbsThroughAnyWindow) {
  struct Case {
    const char *fmt;
    int i;
    unsigned u;
    const char *s;
  };
  const Case cases[] = {
      {"%d|%x|%s", 0, 0, ""},
      {"%d|%x|%s", -1, 1, "a"},
      {"%d|%x|%s", INT_MIN, 0xdeadbeef, "\xe6\x97\xa5\xe6\x9c\xac"},
      {"%d|%x|%s", INT_MAX, UINT_MAX, "epsilon"},
      {"<%d%x%s>", 9999, 0xf0, "x"},
      {"<%d%x%s>", 10000, 0x10, "y"},
      {"<%d%x%s>", -100000000, 0x1000000, "z"},
  };
  for (const Case &c : cases) {
    char want[128];
    std::snprintf(want, sizeof want, c.fmt, c.i, c.u, c.s);
    // From UTFmax bytes on: a smaller byte window cannot take a whole character.
    for (int units = 1; units <= 24; units++) {
      CaptureSink<char> s(units < UTFmax ? UTFmax : units);
      int rc;
      EXPECT_EQ(s.format(&rc, c.fmt, c.i, c.u, c.s), want) << c.fmt << " " << c.i << " window " << units;
      EXPECT_EQ(rc, static_cast<int>(std::strlen(want)));
      // What a converter leaves in the record for a conversion without flags.
      EXPECT_EQ(s.f.r, static_cast<Rune>('s'));
      EXPECT_EQ(s.f.width, 0);
      EXPECT_EQ(s.f.prec, 0);
      EXPECT_EQ(s.f.flags, 0u);

      CaptureSink<Rune> r(units);
      std::u32string runes = r.format(&rc, c.fmt, c.i, c.u, c.s);
      EXPECT_EQ(rc, static_cast<int>(runes.size()));
      std::u32string expect;
      for (const char *p = want; *p;) {
        Rune u;
        p += chartorune(&u, p);
        expect += static_cast<char32_t>(u);
      }
      EXPECT_EQ(runes, expect) << c.fmt << " window " << units;
    }
  }
  EXPECT_EQ(sfmt("%s|%s", static_cast<const char *>(nullptr), "b"), "<nil>|b");
}

// The common shapes (flags - and 0, a literal width, l and ll, verbs d u x)
// also take the short road; every combination against the C library, through
// small windows and cut short.
TEST(FormatDriver, SimpleConversionsMatchTheCLibrary) {
  const long long values[] = {0, 1, -1, 4711, -4711, INT_MIN, INT_MAX, LLONG_MIN, LLONG_MAX, 0xdeadbeefLL};
  for (const char *flags : {"", "-", "0", "-0", "0-", "00"})
    for (const char *width : {"", "1", "5", "12", "25"})
      for (const char *size : {"", "l", "ll"})
        for (char verb : {'d', 'u', 'x'})
          for (long long v : values) {
            std::string fmt = std::string("<%") + flags + width + size + verb + ">";
            char want[64];
            if (*size == 0)
              std::snprintf(want, sizeof want, fmt.c_str(), static_cast<int>(v));
            else if (size[1] == 0)
              std::snprintf(want, sizeof want, fmt.c_str(), static_cast<long>(v));
            else
              std::snprintf(want, sizeof want, fmt.c_str(), v);
            for (int units : {4, 7, 64}) {
              CaptureSink<char> s(units);
              int rc;
              std::string got = *size == 0     ? s.format(&rc, fmt.c_str(), static_cast<int>(v))
                                : size[1] == 0 ? s.format(&rc, fmt.c_str(), static_cast<long>(v))
                                               : s.format(&rc, fmt.c_str(), v);
              ASSERT_EQ(got, want) << fmt << " " << v << " window " << units;
            }
            char cut[8];
            int n = *size == 0     ? snprint(cut, sizeof cut, fmt.c_str(), static_cast<int>(v))
                    : size[1] == 0 ? snprint(cut, sizeof cut, fmt.c_str(), static_cast<long>(v))
                                   : snprint(cut, sizeof cut, fmt.c_str(), v);
            EXPECT_EQ(std::string(cut, n), std::string(want).substr(0, 7)) << fmt << " " << v;
          }

  // Floating-point verbs of the same shapes go to their converter directly.
  for (const char *flags : {"", "-", "0", "-0"})
    for (const char *width : {"", "1", "14"})
      for (char verb : {'e', 'f', 'g', 'E', 'G'})
        for (double v : {0.0, -0.0, 1.5, -2.5e-7, 6.02214076e23, HUGE_VAL, -HUGE_VAL}) {
          std::string fmt = std::string("<%") + flags + width + verb + ">";
          char want[128];
          std::snprintf(want, sizeof want, fmt.c_str(), v);
          for (int units : {4, 64}) {
            CaptureSink<char> s(units);
            int rc;
            ASSERT_EQ(s.format(&rc, fmt.c_str(), v), want) << fmt << " " << v << " window " << units;
          }
        }

  // Grouped numbers take the number layout from the driver: the same bytes
  // as the general road, which a positional form takes.
  for (const char *flags : {"'", "'-", "'0", "-'", "0'"})
    for (const char *width : {"", "5", "13"})
      for (const char *verb : {"d", "u", "x", "lld"})
        for (long long v : {0LL, 7LL, -1234567LL, 2147483647LL, -9007199254740993LL}) {
          std::string simple = std::string("<%") + flags + width + verb + ">";
          std::string positional = std::string("<%1$") + flags + width + verb + ">";
          if (verb[0] == 'l')
            ASSERT_EQ(sfmt(simple.c_str(), v), sfmt(positional.c_str(), v)) << simple << " " << v;
          else
            ASSERT_EQ(sfmt(simple.c_str(), static_cast<int>(v)),
                      sfmt(positional.c_str(), static_cast<int>(v)))
                << simple << " " << v;
        }
  EXPECT_EQ(sfmt("%'d|%'-12d|%'x", 1234567, -1234567, 0xdeadbeefu), "1,234,567|-1,234,567  |dead,beef");

  // What a converter leaves in the record.
  CaptureSink<char> s;
  int rc;
  EXPECT_EQ(s.format(&rc, "%-08lldx", 5LL), "5       x");
  EXPECT_EQ(s.f.r, static_cast<Rune>('d'));
  EXPECT_EQ(s.f.width, 8);
  EXPECT_EQ(s.f.prec, 0);
  EXPECT_EQ(s.f.flags, static_cast<ulong>(FmtLeft | FmtZero | FmtWidth | FmtVLong));

  // Six-digit widths are taken here, longer ones by the general parser.
  for (int w : {999999, 1000000, 1234567}) {
    std::vector<char> big(static_cast<std::size_t>(w) + 8);
    std::string fmt = "%" + std::to_string(w) + "s";
    EXPECT_EQ(snprint(big.data(), static_cast<int>(big.size()), fmt.c_str(), "\xe2\x98\xba"), w + 2);
    EXPECT_STREQ(big.data() + w - 1, "\xe2\x98\xba") << w;
  }
}

// The list is taken as it stood before the first conversion, whatever road
// the conversions before a positional one took.
TEST(FormatDriver, BareAndPositionalVerbsMix) {
  EXPECT_EQ(sfmt("%d %1$d %x %2$x %s %3$s", 5, 255, "t"), "5 5 ff ff t t");
  EXPECT_EQ(sfmt("lead %2$s %1$d %d", 7, "u"), "lead u 7 7");
  EXPECT_EQ(sfmt("%x%3$lld%x", 1u, 2u, 3LL), "132"); // a positional verb leaves the next one in order alone
  // The variadic fronts keep a list of their own at the first argument.
  char buf[64];
  EXPECT_EQ(snprint(buf, sizeof buf, "%d %2$s %1$d %s %x", 7, "u", 255u), 10);
  EXPECT_STREQ(buf, "7 u 7 u ff");
  EXPECT_STREQ(seprint(buf, buf + sizeof buf, "%s %1$s %3$*2$d", "a", 4, 9) - 8, "a a    9");
  char *heap = smprint("%2$s%1$s%s", "x", "y");
  EXPECT_STREQ(heap, "yxx");
  free(heap);
}

TEST(FormatDriver, ACountThatWouldPassIntMaxFails) {
  // The count is not wrapped: the call that would carry it past INT_MAX
  // fails, whether the units are counted at a flush (the string sink's
  // first block holds 31 bytes) or at the end, and so does every later one.
  struct Case {
    const char *name;
    int start;
    std::string text;
    int rc, nfmt;
  } const cases[] = {
      {"fits", INT_MAX - 3, "ab", 0, INT_MAX - 1},
      {"at the end", INT_MAX - 3, "abc", -1, INT_MAX},
      {"at a flush", INT_MAX - 20, std::string(50, 'x'), -1, INT_MAX},
  };
  for (const Case &c : cases) {
    Fmt f;
    ASSERT_EQ(fmtstrinit(&f), 0);
    f.nfmt = c.start;
    EXPECT_EQ(fmtprint(&f, "%s", c.text.c_str()), c.rc) << c.name;
    EXPECT_EQ(f.nfmt, c.nfmt) << c.name;
    if (c.rc < 0) {
      EXPECT_EQ(fmtprint(&f, ""), -1) << c.name;
    }
    std::free(f.start);
  }
}

// A sink that takes `grant` flushes and then refuses every later one.
template <class Unit> struct RationedSink : CaptureSink<Unit> {
  RationedSink(int units, int grant) : CaptureSink<Unit>(units), left(grant) { this->f.flush = ration; }
  static int ration(Fmt *f) {
    auto *s = static_cast<RationedSink *>(static_cast<CaptureSink<Unit> *>(f->farg));
    s->asked++;
    if (s->left-- <= 0) return 0;
    return CaptureSink<Unit>::flush(f);
  }
  int left, asked = 0;
};

// Every verb, padded either way, in both sinks and small windows: a sink
// that stops taking output at any one of the flushes the whole text needs
// makes the call fail, and what reached it is the start of the text.
template <class Unit, class... A> void stops_at_every_flush(const char *fmt, A... args) {
  // A byte sink's window holds at least one whole UTF-8 sequence.
  for (int units : std::is_same_v<Unit, char> ? std::vector{4, 5, 7} : std::vector{1, 2, 3}) {
    RationedSink<Unit> whole(units, INT_MAX);
    int rc;
    auto want = whole.format(&rc, fmt, args...);
    ASSERT_EQ(rc, static_cast<int>(want.size())) << fmt;
    for (int grant = 0; grant < whole.asked; grant++) {
      RationedSink<Unit> s(units, grant);
      auto got = s.format(&rc, fmt, args...);
      EXPECT_EQ(rc, -1) << fmt << " window " << units << " after " << grant << " flushes";
      EXPECT_LT(got.size(), want.size()) << fmt << " window " << units << " after " << grant;
      EXPECT_EQ(want.compare(0, got.size(), got), 0) << fmt << " window " << units << " after " << grant;
    }
  }
}

TEST(FormatDriver, ASinkThatStopsTakingOutputFailsEveryVerb) {
  quotefmtinstall();
  static const Rune runes[] = {'r', 0x263A, '\'', 'x', 0};
  auto both = [](auto... call) { (call.template operator()<char>(), ...), (call.template operator()<Rune>(), ...); };
  both([]<class U>() { stops_at_every_flush<U>("ab\xc3\xa9%d|%-6d|%06d|%+'d", 42, -42, -42, 1234567); },
       []<class U>() { stops_at_every_flush<U>("%#x %#o %b %.5u %'20lld", 255u, 8u, 5u, 3u, 123456789012LL); },
       []<class U>() { stops_at_every_flush<U>("%10.3f|%-12e|%g|%#g|%08.2f", 3.14159, 1e300, 1e-5, 1.0, -3.5); },
       []<class U>() { stops_at_every_flush<U>("%'0120d|%'-30lld|%'030.2f", -1234, 123456789LL, 98765.4321); },
       []<class U>() { stops_at_every_flush<U>("%s|%-9s|%9s|%.2s", "h\xc3\xa9llo", "\xe2\x98\xba x", "ab", "xyz"); },
       []<class U>() { stops_at_every_flush<U>("%S|%-7S|%7S", runes, runes, runes); },
       []<class U>() { stops_at_every_flush<U>("%s|%s|%s", "xy\xe2\x98", "\xf0\x9f", "\xe2\x98\xba\xe2\x98\xba"); },
       []<class U>() { stops_at_every_flush<U>("%c%C|%-4C|%4c", 'x', 0x1F600, 0x263A, 'y'); },
       []<class U>() { stops_at_every_flush<U>("%q|%-8q|%8q|%q", "it's", "a b", "\xe2\x98\xba'", ""); },
       []<class U>() { stops_at_every_flush<U>("%Q|%-9Q|%9Q", runes, runes, runes); },
       []<class U>() { stops_at_every_flush<U>("%%|%y|%-5!|%p|%*y", static_cast<void *>(nullptr), 4); },
       []<class U>() { stops_at_every_flush<U>("%2$d|%1$ld|%3$*2$Q", 5L, 7, static_cast<Rune *>(nullptr)); });
}

// A buffer of no bytes (or fewer) gets nothing, not even the NUL.
int vsn(char *buf, int size, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprint(buf, size, fmt, ap);
  va_end(ap);
  return n;
}

TEST(FormatDriver, ABufferOfNoBytesGetsNothing) {
  for (auto *print : {snprint, vsn}) {
    for (int size : {0, -1}) {
      char buf[2] = {'#', '#'};
      EXPECT_EQ(print(buf, size, "x%d", 1), 0) << size;
      EXPECT_EQ(std::string(buf, 2), "##") << size;
    }
  }
}

int star_verb(Fmt *f) {
  (void)va_arg(f->args, unsigned);
  return fmtprint(f, "*");
}

TEST(FormatDriver, AnInstalledVerbTakesOverABareBuiltIn) {
  EXPECT_EQ(sfmt("%x %d", 255u, 1), "ff 1");
  ASSERT_EQ(fmtinstall('x', star_verb), 0);
  EXPECT_EQ(sfmt("%x %d %x", 255u, 1, 2u), "* 1 *");
  CaptureSink<Rune> r(3);
  int rc;
  EXPECT_EQ(r.format(&rc, "a%xb", 7u), U"a*b");
}

} // namespace
