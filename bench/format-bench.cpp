// Formatting cases: snprint and seprint against snprintf and {fmt}'s
// format_to_n with a runtime format string; smprint against asprintf;
// fprint to /dev/null against dprintf.
#include "bench.h"

#include <portlib/fmt.h>

#include <fcntl.h>
#include <fmt/format.h>
#include <locale>
#include <unistd.h>

#include <cstddef>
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

// Typical doubles, cycled through so that no single value is measured.
const double kDoubles[8] = {3.14159265358979, 0.1, 12345.678, 6.02214076e23, -42.5, 1.0 / 3, 2.5e-7, 100.0};

// Hides a value from the optimiser, so that no call is folded at compile time.
template <class T> T opaque(T v) {
  benchmark::DoNotOptimize(v);
  return v;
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
    int n = call(buf, i++ & 7);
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

// A case of one integer argument: snprint, snprintf and {fmt}.
template <class T>
void int_case(const std::string &name, const char *ours, const char *fmtstr, T value, double t_c,
              double t_fmt) {
  add_case(
      "Formatting into a buffer", name, "calls",
      {calls("snprint", 0, [=](char *b, unsigned) { return snprint(b, 256, opaque(ours), opaque(value)); }),
       calls("snprintf", t_c,
             [=](char *b, unsigned) { return snprintf(b, 256, opaque(ours), opaque(value)); }),
       calls("{fmt} format_to_n", t_fmt, [=](char *b, unsigned) {
         auto r = fmt::format_to_n(b, 255, fmt::runtime(opaque(fmtstr)), opaque(value));
         *r.out = 0;
         return static_cast<int>(r.size);
       })});
}

void double_case(const std::string &name, const char *ours, const char *fmtstr) {
  add_case(
      "Formatting into a buffer", name, "calls",
      {calls("snprint", 0, [=](char *b, unsigned i) { return snprint(b, 256, opaque(ours), kDoubles[i]); }),
       calls("snprintf", kTargetFloat,
             [=](char *b, unsigned i) { return snprintf(b, 256, opaque(ours), kDoubles[i]); }),
       calls("{fmt} format_to_n", kTargetFloatFmt, [=](char *b, unsigned i) {
         auto r = fmt::format_to_n(b, 255, fmt::runtime(opaque(fmtstr)), kDoubles[i]);
         *r.out = 0;
         return static_cast<int>(r.size);
       })});
}

const char *const kWords[8] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};

} // namespace

void register_format_cases() {
  int_case("\"%d\" 0", "%d", "{}", 0, kTargetIntBuf, kTargetIntFmt);
  int_case("\"%d\" 42", "%d", "{}", 42, kTargetIntBuf, kTargetIntFmt);
  int_case("\"%d\" -2023406815", "%d", "{}", -2023406815, kTargetIntBuf, kTargetIntFmt);
  int_case("\"%d\" 2147483647", "%d", "{}", 2147483647, kTargetIntBuf, kTargetIntFmt);
  int_case("\"%x\" 0xdeadbeef", "%x", "{:x}", 0xdeadbeefu, kTargetIntBuf, kTargetIntFmt);
  int_case("\"%08d\" 4711", "%08d", "{:08}", 4711, kTargetIntBuf, kTargetIntFmt);
  int_case("\"%lld\" -9007199254740993", "%lld", "{}", -9007199254740993LL, kTargetIntBuf, kTargetIntFmt);
  int_case("\"%s\" epsilon", "%s", "{}", "epsilon", kTargetIntBuf, kTargetIntFmt);
  int_case("\"%-20s|\"", "%-20s|", "{:<20}|", "gamma", kTargetIntBuf, kTargetIntFmt);

  static const std::locale grouped(std::locale::classic(), new Grouped);
  add_case("Formatting into a buffer", "\"%'d\" 2023406815 (no C library reference: no locale with grouping)",
           "calls",
           {calls("snprint", 0,
                  [](char *b, unsigned) { return snprint(b, 256, opaque("%'d"), opaque(2023406815)); }),
            calls("{fmt} format_to \"{:L}\"", kTargetGroupedFmt, [](char *b, unsigned) {
              char *e = fmt::format_to(b, grouped, fmt::runtime(opaque("{:L}")), opaque(2023406815));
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
                    return snprint(b, 256, opaque("x=%d y=%s z=%g\n"), static_cast<int>(i * 977), kWords[i],
                                   kDoubles[i]);
                  }),
            calls("snprintf", kTargetMixed,
                  [](char *b, unsigned i) {
                    return snprintf(b, 256, opaque("x=%d y=%s z=%g\n"), static_cast<int>(i * 977), kWords[i],
                                    kDoubles[i]);
                  }),
            calls("{fmt} format_to_n", 0, [](char *b, unsigned i) {
              auto r = fmt::format_to_n(b, 255, fmt::runtime(opaque("x={} y={} z={:g}\n")),
                                        static_cast<int>(i * 977), kWords[i], kDoubles[i]);
              *r.out = 0;
              return static_cast<int>(r.size);
            })});

  add_case("Formatting into a buffer", "seprint \"%d\" 42", "calls",
           {calls("seprint", 0,
                  [](char *b, unsigned) {
                    return static_cast<int>(seprint(b, b + 256, opaque("%d"), opaque(42)) - b);
                  }),
            calls("snprintf", kTargetIntBuf,
                  [](char *b, unsigned) { return snprintf(b, 256, opaque("%d"), opaque(42)); }),
            calls("{fmt} format_to_n", kTargetIntFmt, [](char *b, unsigned) {
              auto r = fmt::format_to_n(b, 255, fmt::runtime(opaque("{}")), opaque(42));
              *r.out = 0;
              return static_cast<int>(r.size);
            })});
  add_case("Formatting into a buffer", "seprint mixed line", "calls",
           {calls("seprint", 0,
                  [](char *b, unsigned i) {
                    return static_cast<int>(seprint(b, b + 256, opaque("x=%d y=%s z=%g\n"),
                                                    static_cast<int>(i * 977), kWords[i], kDoubles[i]) -
                                            b);
                  }),
            calls("snprintf", kTargetMixed, [](char *b, unsigned i) {
              return snprintf(b, 256, opaque("x=%d y=%s z=%g\n"), static_cast<int>(i * 977), kWords[i],
                              kDoubles[i]);
            })});

  // Heap strings: every result is released inside the loop.
  add_case("Heap strings and descriptors", "smprint \"%d\" 42", "calls",
           {calls("smprint", 0,
                  [](char *, unsigned) {
                    char *s = smprint(opaque("%d"), opaque(42));
                    std::free(s);
                    return s != nullptr;
                  }),
            calls("asprintf", kTargetSmprint, [](char *, unsigned) {
              char *s = nullptr;
              int n = asprintf(&s, opaque("%d"), opaque(42));
              std::free(s);
              return n;
            })});
  add_case("Heap strings and descriptors", "smprint mixed line", "calls",
           {calls("smprint", 0,
                  [](char *, unsigned i) {
                    char *s = smprint(opaque("x=%d y=%s z=%g\n"), static_cast<int>(i * 977), kWords[i],
                                      kDoubles[i]);
                    std::free(s);
                    return s != nullptr;
                  }),
            calls("asprintf", kTargetSmprint, [](char *, unsigned i) {
              char *s = nullptr;
              int n =
                  asprintf(&s, opaque("x=%d y=%s z=%g\n"), static_cast<int>(i * 977), kWords[i], kDoubles[i]);
              std::free(s);
              return n;
            })});

  static int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  add_case("Heap strings and descriptors", "fprint to /dev/null \"%d\\n\" 42", "calls",
           {calls("fprint", 0, [](char *, unsigned) { return fprint(devnull, opaque("%d\n"), opaque(42)); }),
            calls("dprintf", kTargetDescriptor,
                  [](char *, unsigned) { return dprintf(devnull, opaque("%d\n"), opaque(42)); })});
  add_case("Heap strings and descriptors", "fprint to /dev/null mixed line", "calls",
           {calls("fprint", 0,
                  [](char *, unsigned i) {
                    return fprint(devnull, opaque("x=%d y=%s z=%g\n"), static_cast<int>(i * 977), kWords[i],
                                  kDoubles[i]);
                  }),
            calls("dprintf", kTargetDescriptor, [](char *, unsigned i) {
              return dprintf(devnull, opaque("x=%d y=%s z=%g\n"), static_cast<int>(i * 977), kWords[i],
                             kDoubles[i]);
            })});
}

} // namespace zk::bench
