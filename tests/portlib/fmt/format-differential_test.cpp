// The engine against the C library: thousands of generated conversions,
// formatted by snprint and by snprintf, must give the same bytes.
#include <portlib/fmt.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// Pairs random conversions with arguments and runs each through both formatters. one() picks a
// verb family, spec() builds the text up to the size and verb, with_stars() orders the arguments,
// and check() compares. All choices draw on the one generator, so adding or moving a draw changes
// every case after it.
class Differential {
public:
  explicit Differential(unsigned seed) : rng_(seed) {}

  // Formats one conversion both ways; on a difference records it.
  template <class... A> void check(const std::string &fmt, A... a) {
    char ours[1024], theirs[1024];
    // The fills differ, so a byte that neither call wrote cannot compare equal by chance.
    std::memset(ours, 'X', sizeof ours);
    std::memset(theirs, 'Y', sizeof theirs);
    int m = std::snprintf(theirs, sizeof theirs, fmt.c_str(), a...);
    ASSERT_GE(m, 0);
    ASSERT_LT(m, static_cast<int>(sizeof theirs)) << fmt;
    int n = snprint(ours, sizeof ours, fmt.c_str(), a...);
    // Counted before the comparison, so a conversion that differs still counts as checked.
    checked_++;
    // Comparing m + 1 bytes includes the terminator.
    if (n != m || std::memcmp(ours, theirs, m + 1) != 0) {
      ADD_FAILURE() << "format \"" << fmt << "\": ours [" << std::string(ours, n > 0 ? n : 0) << "] C ["
                    << theirs << "]";
      // The skip returns from this call only; the loop in the test has to look at IsSkipped() to
      // stop.
      if (++failures_ > 20) GTEST_SKIP() << "too many differences";
      return;
    }
    // The same output cut short: the prefix that fits, terminated.
    int size = pick(1, m + 1);
    // With m = 5 and size = 3 both buffers hold two characters and a terminator. snprintf would
    // still return 5, but snprint returns the 2 it stored, hence size - 1 below.
    std::snprintf(theirs, size, fmt.c_str(), a...);
    n = snprint(ours, size, fmt.c_str(), a...);
    EXPECT_EQ(n, size - 1) << fmt;
    EXPECT_STREQ(ours, theirs) << fmt << " cut at " << size;
  }

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool coin(int percent = 50) { return pick(1, 100) <= percent; }

  // Flags, width and precision before the size and verb; star arguments go
  // to *width and *prec (INT_MIN when unused).
  std::string spec(const char *allowed_flags, int max_prec, bool prec_ok, int *width, int *prec) {
    std::string s = "%";
    // Each flag is tried once, in the order given, so none repeats, but '-' and '0' can meet.
    for (const char *p = allowed_flags; *p; p++)
      if (coin(25)) s += *p;
    *width = *prec = INT_MIN;
    // 0 gives no width, 1 a star, 2 to 4 a literal. A negative star width means left-justified; a
    // literal starts at 1 because a 0 would read as a flag.
    int w = pick(0, 4);
    if (w == 1) {
      *width = pick(-25, 25);
      s += '*';
    } else if (w >= 2) {
      s += std::to_string(pick(1, 25));
    }
    if (prec_ok && coin(60)) {
      // 0 leaves a bare '.', which C reads as precision 0; a negative star precision counts as
      // none given.
      int p = pick(0, 4);
      s += '.';
      if (p == 1) {
        *prec = pick(-3, max_prec);
        s += '*';
      } else if (p >= 2) {
        s += std::to_string(pick(0, max_prec));
      }
    }
    return s;
  }

  // Runs check with the star arguments that spec asked for, then the value.
  template <class T> void with_stars(const std::string &fmt, int width, int prec, T value) {
    // Star arguments are consumed before the value, width first. INT_MIN can mark "unused" because
    // spec draws nothing below -25.
    if (width != INT_MIN && prec != INT_MIN)
      check(fmt, width, prec, value);
    else if (width != INT_MIN)
      check(fmt, width, value);
    else if (prec != INT_MIN)
      check(fmt, prec, value);
    else
      check(fmt, value);
  }

  long long integer() {
    static const long long special[] = {0,     1,       -1,      7,        8,         9,
                                        10,    15,      16,      255,      256,       65535,
                                        65536, INT_MAX, INT_MIN, UINT_MAX, LLONG_MAX, LLONG_MIN};
    if (coin(30)) return special[pick(0, sizeof special / sizeof special[0] - 1)];
    long long v = static_cast<long long>(static_cast<unsigned long long>(rng_()) << 32 | rng_());
    // The random shift spreads the values over all magnitudes; a shift by 63 leaves just 0 or -1.
    return v >> pick(0, 63);
  }

  double floating() {
    static const double special[] = {0.0,  -0.0,    1.0,         -1.0,    0.5,      0.05,     9.5,       99.5,
                                     1e-5, 1e-4,    123456789.0, DBL_MAX, -DBL_MAX, DBL_MIN,  5e-324,    2e25,
                                     0.1,  1.0 / 3, 2.5,         3.5,     999999.5, HUGE_VAL, -HUGE_VAL, NAN};
    if (coin(25)) return special[pick(0, sizeof special / sizeof special[0] - 1)];
    double m = std::uniform_real_distribution<double>(-10, 10)(rng_);
    // The result stays finite: 10 * 2^1020 is below 2^1024. The low end reaches subnormals and
    // zero.
    return std::ldexp(m, pick(-1074, 1020));
  }

  std::string ascii() {
    std::string s;
    int n = pick(0, 20);
    for (int i = 0; i < n; i++) s += static_cast<char>(pick(32, 126));
    return s;
  }

  void one() {
    static const char int_verbs[] = "diuxXo";
    // The empty size appears twice, so plain int is drawn twice as often as any other size.
    static const char *sizes[] = {"", "", "h", "hh", "l", "ll"};
    int width, prec;
    switch (pick(0, 5)) {
    case 0:
    case 1: {
      char verb = int_verbs[pick(0, 5)];
      bool is_signed = verb == 'd' || verb == 'i';
      // '#' is offered only to the unsigned verbs, since C leaves it undefined for d and i.
      std::string f = spec(is_signed ? "-+ 0" : "-+ 0#", 25, true, &width, &prec);
      const char *size = sizes[pick(0, 5)];
      f += size;
      f += verb;
      long long v = integer();
      if (!std::strcmp(size, "ll"))
        with_stars(f, width, prec, v);
      else if (!std::strcmp(size, "l"))
        with_stars(f, width, prec, static_cast<long>(v));
      else
        with_stars(f, width, prec, static_cast<int>(v));
      break;
    }
    case 2:
    case 3: {
      // glibc drops the zeros that '#' keeps when %#g rounds up to a new
      // power of ten (it prints 1.e+06 for %#g of 999999.5, where C asks for
      // 1.00000e+06): '#' with g is checked by hand instead.
      char verb = "efgEG"[pick(0, 4)];
      bool g = verb == 'g' || verb == 'G';
      std::string f = spec(g ? "-+ 0" : "-+ 0#", 40, true, &width, &prec);
      f += verb;
      with_stars(f, width, prec, floating());
      break;
    }
    case 4: {
      std::string f = spec("-", 0, false, &width, &prec);
      f += 'c';
      // Starts at 1 because a zero byte would end the EXPECT_STREQ comparison early.
      with_stars(f, width, prec, pick(1, 255));
      break;
    }
    default: {
      std::string f = spec("-", 25, true, &width, &prec);
      f += 's';
      // The named string keeps the pointer from c_str() valid through every call in check.
      std::string s = ascii();
      with_stars(f, width, prec, s.c_str());
      break;
    }
    }
  }

  int checked() const { return checked_; }

private:
  std::mt19937 rng_;
  int checked_ = 0;
  int failures_ = 0;
};

TEST(FormatDifferential, GeneratedConversionsMatchTheCLibrary) {
  Differential d(20261216);
  // A recorded difference is not fatal, so the loop goes on until check skips or an assertion
  // fails.
  for (int i = 0; i < 5000 && !testing::Test::HasFatalFailure() && !testing::Test::IsSkipped(); i++) d.one();
  EXPECT_GE(d.checked(), 5000);
}

TEST(FormatDifferential, HandPickedConversionsMatchTheCLibrary) {
  // The seed matters only for where check cuts the output.
  Differential d(1);
  d.check("%.18g|%g|%.0e|%#.0e|%#.0f|%.0f|%.0f", 2e25, 2e25, 2.5, 2.5, 0.5, 0.5, 1.5);
  d.check("%d|%i|%x|%X|%o|%#o|%#x|%+d|% d|%u", INT_MIN, INT_MAX, 0u, 0xABCu, 8u, 0u, 0u, 0, 0, 0u);
  d.check("%.0d|%5.0d|%#.0o|%-6.3d|%06d|%-06d|%+06d", 0, 0, 0, -5, -42, 42, 42);
  // Arguments wider than the size are narrowed: 70000 prints as 4464 with %hd, 300 as 44 with
  // %hhu.
  d.check("%lld|%llx|%hd|%hhu|%hhd|%lu", LLONG_MIN, ~0ULL, 70000, 300, 200, ~0UL);
  d.check("%e|%E|%g|%G|%f|%#g|%#.3g|%g", 1e-310, 1e300, 1e-5, 1e-4, 1e15, 1.0, 100.0, 123456789.0);
  d.check("%f|%e|%g|%F|%E|%G", -HUGE_VAL, HUGE_VAL, NAN, HUGE_VAL, -NAN, NAN);
  d.check("%010f|%-10e|%+g|% g|%010g", -HUGE_VAL, NAN, HUGE_VAL, NAN, -1.5);
  d.check("%.40f|%.30e|%.25g", 0.1, 1.0 / 3, 2.0 / 3);
  d.check("%5s|%-5s|%.2s|%5.1s|%c|%3c|%-3c|%%", "ab", "ab", "abc", "xyz", 'a', 'b', 'c');
  // The -5 left-justifies in five columns, and the precision -1 falls back to six digits,
  // 2.500000.
  d.check("%*d|%-*d|%.*f|%*.*e", 5, 1, -5, 2, -1, 2.5, 12, 3, 1.25);
}

} // namespace
