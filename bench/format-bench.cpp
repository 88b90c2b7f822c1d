// Formatting cases: snprint and seprint against snprintf and {fmt}'s
// format_to_n with a runtime format string; smprint against asprintf;
// fprint to /dev/null against dprintf.
#include "bench.h"

#include <portlib/fmt.h>

#include <fcntl.h>
#include <fmt/format.h>
#include <locale>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace zk::bench {
namespace {

constexpr double kTargetIntBuf = 2.5;     // integers and strings into a buffer, against snprintf
constexpr double kTargetIntFmt = 1.0;     // the same against {fmt}
constexpr double kTargetGroupedFmt = 0.8; // grouped digits against {fmt}'s locale grouping
constexpr double kTargetFloat = 3.0;      // floating point, against snprintf
constexpr double kTargetFloatFmt = 1.5;   // the same against {fmt}
constexpr double kTargetMixed = 2.5;      // the mixed line, against snprintf
constexpr double kTargetSmprint = 2.0;    // smprint against asprintf
constexpr double kTargetDescriptor = 1.5; // fprint against dprintf

// The arguments: tables of kValues values that vary in length and
// magnitude from call to call, as real programs pass them, cycled through
// by every case (a constant argument lets the branches of one length be
// learnt). Made once, the same on every run.
constexpr unsigned kValues = 64;

struct Random {
  std::uint64_t s = 0x2545F4914F6CDD1Du;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  // Magnitudes spread evenly over 1 to bits bits.
  std::uint64_t magnitude(unsigned bits) { return next() >> (64 - 1 - next() % bits); }
};

// Integers of 1 to 10 digits, either sign.
const std::array<int, kValues> kInts = [] {
  std::array<int, kValues> a{};
  Random r;
  for (int &v : a) {
    auto m = static_cast<int>(r.magnitude(31) & 0x7FFFFFFF);
    v = r.next() & 1 ? -m : m;
  }
  return a;
}();

// Unsigned integers of 1 to 8 hexadecimal digits.
const std::array<unsigned, kValues> kUnsigned = [] {
  std::array<unsigned, kValues> a{};
  Random r;
  r.next();
  for (unsigned &v : a) v = static_cast<unsigned>(r.magnitude(32));
  return a;
}();

// 64-bit integers of 1 to 19 digits, either sign.
const std::array<long long, kValues> kVLongs = [] {
  std::array<long long, kValues> a{};
  Random r;
  r.next();
  r.next();
  for (long long &v : a) {
    auto m = static_cast<long long>(r.magnitude(63) & 0x7FFFFFFFFFFFFFFFu);
    v = r.next() & 1 ? -m : m;
  }
  return a;
}();

// Doubles as programs print them: short decimals (0.1, 12345.678), full
// fractions (1/3), large and small exponents, either sign.
const std::array<double, kValues> kDoubles = [] {
  std::array<double, kValues> a{};
  Random r;
  for (unsigned i = 0; i < kValues; i++) {
    double m = static_cast<double>(r.next() >> 11) / 9007199254740992.0 + 0.1;     // 0.1 to 1.1
    int e = static_cast<int>(r.next() % 40) - 12;                                // 1e-12 to 1e27
    double v = m * std::pow(10.0, e);
    if (i % 2 == 0) v = std::round(m * 1e4) / std::pow(10.0, static_cast<int>(r.next() % 6)); // a few digits
    a[i] = r.next() % 4 == 0 ? -v : v;
  }
  return a;
}();

// Words of 1 to 20 letters.
const std::array<std::string, kValues> kWordText = [] {
  std::array<std::string, kValues> a{};
  Random r;
  for (std::string &w : a) {
    unsigned n = 1 + static_cast<unsigned>(r.next() % 20);
    for (unsigned i = 0; i < n; i++) w += static_cast<char>('a' + r.next() % 26);
  }
  return a;
}();
const std::array<const char *, kValues> kWords = [] {
  std::array<const char *, kValues> a{};
  for (unsigned i = 0; i < kValues; i++) a[i] = kWordText[i].c_str();
  return a;
}();

// Hides a format string from the optimiser, so that no call is folded at
// compile time. In a register: Google Benchmark's DoNotOptimize may keep
// it in a stack slot, which GCC at -O2 reloaded from the wrong place.
inline const char *opaque(const char *p) {
  asm volatile("" : "+r"(p));
  return p;
}

// Digit grouping by threes with a comma, for {fmt}'s "{:L}": the machine
// may have no locale with grouping installed.
struct Grouped : std::numpunct<char> {
  char do_thousands_sep() const override { return ','; }
  std::string do_grouping() const override { return "\3"; }
};

// One formatting call per iteration into a 256-byte buffer.
template <class Call> [[gnu::noinline]] void call_loop(benchmark::State &st, const Call &call) {
  char buf[256];
  unsigned i = 0;
  for (auto _ : st) {
    int n = call(buf, i++ % kValues);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buf);
  }
  st.SetItemsProcessed(st.iterations());
}

// Each run starts its frames at another place in the page. A load that
// shares its low 12 address bits with a store still in flight waits for it
// (4K aliasing): when the format string, at a fixed address, lines up with a
// stack slot written just before it is read, every call costs tens of cycles
// more, whichever implementation runs. Where the stack began would otherwise
// decide that for a whole process; moved per run, it touches few of the
// repetitions, and the median leaves them out.
unsigned run_count;

template <class Call> Impl calls(const char *name, double target, Call call) {
  return {name,
          [call](benchmark::State &st) {
            unsigned k = run_count++ % 53;
            auto *shift = static_cast<volatile char *>(alloca(16 + k * 80));
            shift[0] = 0;
            // The call (what it captured) moves too: a copy at another place
            // in a fresh block for each run.
            std::vector<std::max_align_t> block(
                k + 1 + (sizeof(Call) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
            Call *moved = new (&block[k]) Call(call);
            call_loop(st, *moved);
            moved->~Call();
          },
          target};
}

// A case of one argument from a table: snprint, snprintf and {fmt}.
template <class T, size_t N>
void table_case(const std::string &name, const char *ours, const char *fmtstr, const std::array<T, N> &values,
                double t_c, double t_fmt) {
  // The closures hold their own copy of the values.
  add_case("Formatting into a buffer", name, "calls",
           {calls("snprint", 0,
                  [=](char *b, unsigned i) { return snprint(b, 256, opaque(ours), values[i % N]); }),
            calls("snprintf", t_c,
                  [=](char *b, unsigned i) { return snprintf(b, 256, opaque(ours), values[i % N]); }),
            calls("{fmt} format_to_n", t_fmt, [=](char *b, unsigned i) {
              auto r = fmt::format_to_n(b, 255, fmt::runtime(opaque(fmtstr)), values[i % N]);
              *r.out = 0;
              return static_cast<int>(r.size);
            })});
}

void double_case(const std::string &name, const char *ours, const char *fmtstr) {
  table_case(name, ours, fmtstr, kDoubles, kTargetFloat, kTargetFloatFmt);
}

} // namespace

void register_format_cases() {
  describe_section("Formatting into a buffer",
                   "arguments cycle through tables of 64 values: integers of 1 to 10 digits (64-bit: 1 to 19, "
                   "hexadecimal: 1 to 8) of either sign, words of 1 to 20 letters, doubles from 1e-12 to 1e27 "
                   "with few or many digits");
  describe_section("Heap strings and descriptors", "arguments from the same tables");
  table_case("\"%d\" (1 to 10 digits)", "%d", "{}", kInts, kTargetIntBuf, kTargetIntFmt);
  table_case("\"%x\" (1 to 8 digits)", "%x", "{:x}", kUnsigned, kTargetIntBuf, kTargetIntFmt);
  table_case("\"%08d\"", "%08d", "{:08}", kInts, kTargetIntBuf, kTargetIntFmt);
  table_case("\"%lld\" (1 to 19 digits)", "%lld", "{}", kVLongs, kTargetIntBuf, kTargetIntFmt);
  table_case("\"%s\" (1 to 20 letters)", "%s", "{}", kWords, kTargetIntBuf, kTargetIntFmt);
  table_case("\"%-20s|\"", "%-20s|", "{:<20}|", kWords, kTargetIntBuf, kTargetIntFmt);
  // One constant beside the tables: the shortest call there is, the
  // interface's fixed cost.
  table_case("\"%d\" 0 (the fixed cost of a call)", "%d", "{}", std::array<int, 1>{0}, 0, 0);

  static const std::locale grouped(std::locale::classic(), new Grouped);
  add_case("Formatting into a buffer", "\"%'d\" (1 to 10 digits; no C library reference: no locale with grouping)",
           "calls",
           {calls("snprint", 0,
                  [](char *b, unsigned i) { return snprint(b, 256, opaque("%'d"), kInts[i]); }),
            calls("{fmt} format_to \"{:L}\"", kTargetGroupedFmt, [](char *b, unsigned i) {
              char *e = fmt::format_to(b, grouped, fmt::runtime(opaque("{:L}")), kInts[i]);
              *e = 0;
              return static_cast<int>(e - b);
            })});

  double_case("\"%g\" (typical doubles)", "%g", "{:g}");
  double_case("\"%e\" (typical doubles)", "%e", "{:e}");
  double_case("\"%f\" (typical doubles)", "%f", "{:f}");
  double_case("\"%.18g\" (typical doubles)", "%.18g", "{:.18g}");

  add_case("Formatting into a buffer", "mixed line \"x=%d y=%s z=%g\\n\"", "calls",
           {calls("snprint", 0,
                  [](char *b, unsigned i) {
                    return snprint(b, 256, opaque("x=%d y=%s z=%g\n"), kInts[i], kWords[i],
                                   kDoubles[i]);
                  }),
            calls("snprintf", kTargetMixed,
                  [](char *b, unsigned i) {
                    return snprintf(b, 256, opaque("x=%d y=%s z=%g\n"), kInts[i], kWords[i],
                                    kDoubles[i]);
                  }),
            calls("{fmt} format_to_n", 0, [](char *b, unsigned i) {
              auto r = fmt::format_to_n(b, 255, fmt::runtime(opaque("x={} y={} z={:g}\n")),
                                        kInts[i], kWords[i], kDoubles[i]);
              *r.out = 0;
              return static_cast<int>(r.size);
            })});

  add_case("Formatting into a buffer", "seprint \"%d\" (1 to 10 digits)", "calls",
           {calls("seprint", 0,
                  [](char *b, unsigned i) {
                    return static_cast<int>(seprint(b, b + 256, opaque("%d"), kInts[i]) - b);
                  }),
            calls("snprintf", kTargetIntBuf,
                  [](char *b, unsigned i) { return snprintf(b, 256, opaque("%d"), kInts[i]); }),
            calls("{fmt} format_to_n", kTargetIntFmt, [](char *b, unsigned i) {
              auto r = fmt::format_to_n(b, 255, fmt::runtime(opaque("{}")), kInts[i]);
              *r.out = 0;
              return static_cast<int>(r.size);
            })});
  add_case("Formatting into a buffer", "seprint mixed line", "calls",
           {calls("seprint", 0,
                  [](char *b, unsigned i) {
                    return static_cast<int>(seprint(b, b + 256, opaque("x=%d y=%s z=%g\n"),
                                                    kInts[i], kWords[i], kDoubles[i]) -
                                            b);
                  }),
            calls("snprintf", kTargetMixed, [](char *b, unsigned i) {
              return snprintf(b, 256, opaque("x=%d y=%s z=%g\n"), kInts[i], kWords[i],
                              kDoubles[i]);
            })});

  // Heap strings: every result is released inside the loop.
  add_case("Heap strings and descriptors", "smprint \"%d\" (1 to 10 digits)", "calls",
           {calls("smprint", 0,
                  [](char *, unsigned i) {
                    char *s = smprint(opaque("%d"), kInts[i]);
                    std::free(s);
                    return s != nullptr;
                  }),
            calls("asprintf", kTargetSmprint, [](char *, unsigned i) {
              char *s = nullptr;
              int n = asprintf(&s, opaque("%d"), kInts[i]);
              std::free(s);
              return n;
            })});
  // A line as programs log it: four verbs, lengths varying from call to call.
  add_case("Heap strings and descriptors", "smprint four-verb line \"%s: %d of %lld, %g\\n\"", "calls",
           {calls("smprint", 0,
                  [](char *, unsigned i) {
                    char *s = smprint(opaque("%s: %d of %lld, %g\n"), kWords[i], kInts[i], kVLongs[i],
                                      kDoubles[i]);
                    std::free(s);
                    return s != nullptr;
                  }),
            calls("asprintf", kTargetSmprint, [](char *, unsigned i) {
              char *s = nullptr;
              int n = asprintf(&s, opaque("%s: %d of %lld, %g\n"), kWords[i], kInts[i], kVLongs[i],
                               kDoubles[i]);
              std::free(s);
              return n;
            })});

  static int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  add_case("Heap strings and descriptors", "fprint to /dev/null \"%d\\n\" (1 to 10 digits)", "calls",
           {calls("fprint", 0, [](char *, unsigned i) { return fprint(devnull, opaque("%d\n"), kInts[i]); }),
            calls("dprintf", kTargetDescriptor,
                  [](char *, unsigned i) { return dprintf(devnull, opaque("%d\n"), kInts[i]); })});
  add_case("Heap strings and descriptors", "fprint to /dev/null mixed line", "calls",
           {calls("fprint", 0,
                  [](char *, unsigned i) {
                    return fprint(devnull, opaque("x=%d y=%s z=%g\n"), kInts[i], kWords[i],
                                  kDoubles[i]);
                  }),
            calls("dprintf", kTargetDescriptor, [](char *, unsigned i) {
              return dprintf(devnull, opaque("x=%d y=%s z=%g\n"), kInts[i], kWords[i],
                             kDoubles[i]);
            })});
}

} // namespace zk::bench
