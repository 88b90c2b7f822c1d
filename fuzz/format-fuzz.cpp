// Format engine, differentially: the input becomes a format of several
// conversions and a correctly typed argument list; snprint, vsmprint,
// vseprint, the discard sink and dorfmt must agree with each other, and with
// the C library's snprintf wherever C defines the same output.
#include <portlib/fmt.h>
#include <portlib/utf.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The formats are built at run time on purpose.
#pragma clang diagnostic ignored "-Wformat-security"
#pragma clang diagnostic ignored "-Wformat-nonliteral"

namespace {

// Types an argument can have: int (also stars and %c), long long, double, text.
enum class Type { kInt, kLong, kDouble, kText };

struct Arg {
  Type type;
  int i;
  long long l;
  double d;
  const char *s;
};

constexpr int kMaxArgs = 4; // every type sequence up to this length is instantiated below
constexpr Rune kCustomVerb = 'k';

[[noreturn]] void fail(const char *what, const std::string &fmt, const std::string &a, const std::string &b) {
  fprintf(stderr, "%s\nformat: [%s]\nwant:   [%s]\ngot:    [%s]\n", what, fmt.c_str(), a.c_str(), b.c_str());
  abort();
}

// A verb of our own: takes an int and prints it through nested formatting
// with widths of its own, which must not leak into the verb being formatted.
int custom_verb(Fmt *f) {
  int v = va_arg(f->args, int);
  int width = f->width, prec = f->prec;
  ulong flags = f->flags;
  if (fmtprint(f, "[%5d|%-4x|%.2s]", v, static_cast<unsigned>(v), "xyz") < 0) return -1;
  if (f->width != width || f->prec != prec || f->flags != flags) {
    fprintf(stderr, "fmtvprint did not restore width, prec and flags\n");
    abort();
  }
  return 0;
}

int custom_expected(char *buf, size_t n, int v) {
  return snprintf(buf, n, "[%5d|%-4x|%.2s]", v, static_cast<unsigned>(v), "xyz");
}

char *my_smprint(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char *s = vsmprint(fmt, ap);
  va_end(ap);
  return s;
}

char *my_seprint(char *buf, char *e, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char *p = vseprint(buf, e, fmt, ap);
  va_end(ap);
  return p;
}

// Formats into a discard sink: the engine's result and the record's count.
int discard(int *nfmt, const char *fmt, ...) {
  Fmt f;
  fmtnullinit(&f);
  va_start(f.args, fmt);
  int n = dofmt(&f, fmt);
  va_end(f.args);
  *nfmt = f.nfmt;
  return n;
}

// Formats a Rune format string into a string sink.
char *rune_format(const Rune *fmt, ...) {
  Fmt f;
  if (fmtstrinit(&f) < 0) return nullptr;
  va_start(f.args, fmt);
  int n = dorfmt(&f, fmt);
  va_end(f.args);
  if (n < 0) {
    free(fmtstrflush(&f));
    return nullptr;
  }
  return fmtstrflush(&f);
}

struct Case {
  std::string fmt;
  std::vector<Arg> args;
  bool c_defined = true;  // C's snprintf gives the same output
  bool ascii_fmt = true;  // the format is plain ASCII, so dorfmt sees the same conversions
  std::vector<int> sizes; // bounded buffer sizes to try
};

std::string last_output; // the whole output of the last case

template <class... A> void run(const Case &c, A... a) {
  const char *fmt = c.fmt.c_str();
  char *full = my_smprint(fmt, a...);
  if (full == nullptr) abort(); // nothing here can make the engine fail
  std::string out(full);
  free(full);
  last_output = out;
  int len = static_cast<int>(out.size());

  std::vector<char> buf(len + 8);
  int n = snprint(buf.data(), static_cast<int>(buf.size()), fmt, a...);
  if (n != len || std::string(buf.data()) != out)
    fail("snprint differs from vsmprint", c.fmt, out, buf.data());

  if (c.c_defined) {
    int m = snprintf(nullptr, 0, fmt, a...);
    std::vector<char> theirs(m + 1);
    snprintf(theirs.data(), theirs.size(), fmt, a...);
    if (m != len || out != theirs.data()) fail("differs from snprintf", c.fmt, theirs.data(), out);
  }

  // Bounded output: a prefix of the whole, cut at a character boundary
  // (at most UTFmax - 1 bytes short), always terminated.
  for (int size : c.sizes) {
    std::vector<char> small(size + 1, '\x7f');
    char *e = my_seprint(small.data(), small.data() + size, fmt, a...);
    if (size == 0) {
      if (e != nullptr || small[0] != '\x7f') fail("vseprint wrote into an empty buffer", c.fmt, "", "");
      continue;
    }
    if (e == nullptr || *e != 0 || e < small.data() || e >= small.data() + size)
      fail("vseprint did not end inside the buffer", c.fmt, out, small.data());
    int k = static_cast<int>(e - small.data());
    int want = len < size - 1 ? len : size - 1;
    if (out.compare(0, k, small.data(), k) != 0 || k > want || k < want - (UTFmax - 1))
      fail("vseprint is not a cut of the whole", c.fmt, out.substr(0, want), small.data());
    if (small[size] != '\x7f') fail("vseprint wrote past its end", c.fmt, "", "");

    std::vector<char> sn(size + 1, '\x7f');
    int r = snprint(sn.data(), size, fmt, a...);
    if (r < 0 || r > want || out.compare(0, r, sn.data(), r) != 0 || sn[r] != 0 || sn[size] != '\x7f')
      fail("snprint into a small buffer", c.fmt, out.substr(0, want), sn.data());
  }

  // The discard sink holds 32 runes: a longer output fails and restarts the count.
  int nfmt;
  int d = discard(&nfmt, fmt, a...);
  // Output that is not plain ASCII counts as the runes the verbs produced,
  // which bytes from %c or literal text need not decode back to.
  bool ascii = true;
  for (unsigned char ch : out) ascii = ascii && ch < 0x80;
  int runes = ascii ? len : utflen(out.c_str());
  bool ok = d == -1 ? nfmt == 0 && (!ascii || runes > 32) : d == nfmt && d <= 32 && (!ascii || d == runes);
  if (!ok) {
    fprintf(stderr, "discard sink: %d runes, result %d, nfmt %d\n", runes, d, nfmt);
    fail("discard sink", c.fmt, out, "");
  }

  if (c.ascii_fmt) {
    std::vector<Rune> rfmt(c.fmt.begin(), c.fmt.end());
    rfmt.push_back(0);
    char *r = rune_format(rfmt.data(), a...);
    if (r == nullptr || out != r) fail("dorfmt differs", c.fmt, out, r ? r : "(null)");
    free(r);
  }
}

// Turns the argument list into a call with the right C types.
template <class... A> void call(const Case &c, size_t i, A... a) {
  if constexpr (sizeof...(A) >= kMaxArgs) {
    run(c, a...);
  } else {
    if (i == c.args.size()) return run(c, a...);
    const Arg &x = c.args[i];
    switch (x.type) {
    case Type::kInt:
      return call(c, i + 1, a..., x.i);
    case Type::kLong:
      return call(c, i + 1, a..., x.l);
    case Type::kDouble:
      return call(c, i + 1, a..., x.d);
    case Type::kText:
      return call(c, i + 1, a..., x.s);
    }
  }
}

const long long kIntegers[] = {0,
                               1,
                               -1,
                               7,
                               8,
                               10,
                               255,
                               65535,
                               65536,
                               2147483647,
                               -2147483647 - 1,
                               4294967295LL,
                               9223372036854775807LL,
                               -9223372036854775807LL - 1};
const double kDoubles[] = {0.0,
                           -0.0,
                           0.5,
                           1.0,
                           9.5,
                           99.5,
                           999999.5,
                           1e-5,
                           0.1,
                           1.0 / 3,
                           2e25,
                           1e300,
                           1e-310,
                           5e-324,
                           1.7976931348623157e308,
                           2.2250738585072014e-308,
                           __builtin_inf(),
                           -__builtin_inf(),
                           __builtin_nan("")};

// One conversion; its arguments are indexes into the argument list, in the
// order C takes them (width star, precision star, value).
struct Conv {
  std::string flags;
  int width = -1, width_arg = -1; // literal width, or the star's argument
  int prec = -1, prec_arg = -1;
  std::string size;
  char verb = '%';
  int value_arg = -1;
};

struct Builder {
  FuzzedDataProvider &in;
  Case c;
  std::vector<Arg> args;
  std::vector<std::string> texts;
  std::vector<int> customs; // the custom verb's values, for its expected text

  explicit Builder(FuzzedDataProvider &p) : in(p) {}

  bool room(int n) const { return static_cast<int>(args.size()) + n <= kMaxArgs; }
  int add(Arg a) {
    args.push_back(a);
    return static_cast<int>(args.size()) - 1;
  }

  // What a conversion looks like before its values are chosen; from the
  // fuzz data or parsed from format text.
  struct Shape {
    char verb = '%';
    std::string flags;
    int width = -1; // -1 none, -2 star, else literal
    int prec = -1;  // -1 none, -2 star, -3 a lone '.', else literal
    std::string size;
  };

  // Only the flags that C defines alike for the verb are kept.
  static std::string keep(const std::string &flags, const char *allowed) {
    std::string f;
    for (const char *p = allowed; *p; p++)
      if (flags.find(*p) != std::string::npos) f += *p;
    return f;
  }

  Shape shape() {
    Shape h;
    static const char verbs[] = "diuxXobefgEGcs%k";
    h.verb = verbs[in.ConsumeIntegralInRange<size_t>(0, sizeof verbs - 2)];
    for (const char *p = "-+ 0#'"; *p; p++)
      if (in.ConsumeBool()) h.flags += *p;
    int w = in.ConsumeIntegralInRange(0, 3);
    h.width = w == 0             ? -1
              : w == 1           ? -2
              : in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 40)
                                 : in.ConsumeIntegralInRange(0, 3000);
    if (in.ConsumeBool()) {
      int p = in.ConsumeIntegralInRange(0, 3);
      h.prec = p == 0 ? -3 : p == 1 ? -2 : in.ConsumeIntegralInRange(0, 60);
    }
    h.size = std::array<const char *, 5>{"", "h", "hh", "l", "ll"}[in.ConsumeIntegralInRange(0, 4)];
    return h;
  }

  void width_prec(Conv &v, const Shape &h, bool prec_ok) {
    if (h.width == -2 && room(2))
      v.width_arg = add({Type::kInt, in.ConsumeIntegralInRange(-70, 70), 0, 0, nullptr});
    else if (h.width >= 0)
      v.width = h.width;
    if (!prec_ok) return;
    if (h.prec == -2 && room(2))
      v.prec_arg = add({Type::kInt, in.ConsumeIntegralInRange(-5, 60), 0, 0, nullptr});
    else if (h.prec != -2)
      v.prec = h.prec == -3 ? -2 : h.prec;
  }

  long long integer() {
    if (in.ConsumeBool()) return kIntegers[in.ConsumeIntegralInRange<size_t>(0, std::size(kIntegers) - 1)];
    return in.ConsumeIntegral<long long>();
  }

  double floating() {
    if (in.ConsumeBool()) return kDoubles[in.ConsumeIntegralInRange<size_t>(0, std::size(kDoubles) - 1)];
    return in.ConsumeFloatingPoint<double>();
  }

  // Gives a shape its arguments; the conversion may end up as %% when the
  // argument list is full.
  Conv conversion(const Shape &h, bool positional) {
    Conv v;
    if (h.verb == '%' || !room(1) || (positional && h.verb == kCustomVerb)) return v;
    v.verb = h.verb;
    switch (h.verb) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 'b': {
      bool is_signed = v.verb == 'd' || v.verb == 'i';
      v.flags = keep(h.flags, is_signed ? "-+ 0'" : "-+ 0#");
      // C groups digits only in other locales; b is not a C verb everywhere.
      if (v.flags.find('\'') != std::string::npos || v.verb == 'b') c.c_defined = false;
      width_prec(v, h, true);
      v.size = h.size;
      long long x = integer();
      static_assert(sizeof(long) == sizeof(long long)); // %l and %ll both take 64 bits here
      if (v.size[0] == 'l')
        v.value_arg = add({Type::kLong, 0, x, 0, nullptr});
      else
        v.value_arg = add({Type::kInt, static_cast<int>(x), 0, 0, nullptr});
      break;
    }
    case 'e':
    case 'f':
    case 'g':
    case 'E':
    case 'G':
      // glibc drops the zeros that '#' keeps when %#g rounds up to a new power of ten.
      v.flags = keep(h.flags, v.verb == 'g' || v.verb == 'G' ? "-+ 0" : "-+ 0#");
      width_prec(v, h, true);
      // glibc pads a negative width from a star with zeros on the right
      // when the 0 flag is given; C asks for blanks, as the engine does.
      if (v.width_arg >= 0 && v.flags.find('0') != std::string::npos) c.c_defined = false;
      v.value_arg = add({Type::kDouble, 0, 0, floating(), nullptr});
      break;
    case 'c':
      v.flags = keep(h.flags, "-");
      width_prec(v, h, false);
      v.value_arg = add({Type::kInt, in.ConsumeIntegralInRange(1, 255), 0, 0, nullptr});
      break;
    case 's': {
      // Widths and precisions of text count runes here and bytes in C.
      v.flags = keep(h.flags, "-");
      width_prec(v, h, true);
      texts.push_back(in.ConsumeRandomLengthString(40));
      for (unsigned char ch : texts.back())
        if (ch >= 0x80) c.c_defined = false;
      v.value_arg = add({Type::kText, static_cast<int>(texts.size()) - 1, 0, 0, nullptr});
      break;
    }
    default: // the custom verb; its expected text is checked by the caller
      c.c_defined = false;
      v.value_arg = add({Type::kInt, in.ConsumeIntegral<int>(), 0, 0, nullptr});
      customs.push_back(args.back().i);
      break;
    }
    return v;
  }

  void literal(const std::string &t) {
    for (char ch : t) {
      if (ch == '%' || ch == 0) continue;
      if (static_cast<unsigned char>(ch) >= 0x80) c.ascii_fmt = false;
      c.fmt += ch;
    }
  }

  // Reads format text: literal runs and the shapes of its conversions. A
  // '%' that starts nothing known is taken as a literal percent sign.
  bool parse(const std::string &t, std::vector<std::string> *lits, std::vector<Shape> *shapes) {
    bool positional = false;
    std::string lit;
    size_t i = 0;
    auto digits = [&](int *n) {
      size_t j = i;
      long v = 0;
      while (i < t.size() && t[i] >= '0' && t[i] <= '9' && v < 100000) v = v * 10 + (t[i++] - '0');
      *n = static_cast<int>(v);
      return i > j;
    };
    while (i < t.size()) {
      if (t[i] != '%') {
        lit += t[i++];
        continue;
      }
      i++;
      Shape h;
      int n;
      size_t back = i;
      if (digits(&n) && i < t.size() && t[i] == '$')
        positional = true, i++;
      else
        i = back;
      while (i < t.size() && std::strchr("-+ 0#'", t[i]) && t[i] != 0) h.flags += t[i++];
      if (i < t.size() && t[i] == '*') {
        h.width = -2, i++;
        back = i;
        if (!(digits(&n) && i < t.size() && t[i] == '$' && ++i)) i = back;
      } else if (digits(&n)) {
        h.width = n > 3000 ? 3000 : n;
      }
      if (i < t.size() && t[i] == '.') {
        i++;
        h.prec = -3;
        if (i < t.size() && t[i] == '*') {
          h.prec = -2, i++;
          back = i;
          if (!(digits(&n) && i < t.size() && t[i] == '$' && ++i)) i = back;
        } else if (digits(&n)) {
          h.prec = n > 3000 ? 3000 : n;
        }
      }
      while (i < t.size() && (t[i] == 'h' || t[i] == 'l') && h.size.size() < 2) h.size += t[i++];
      if (h.size == "hl" || h.size == "lh") h.size = "";
      if (i < t.size() && std::strchr("diuxXobefgEGcs%k", t[i]) && t[i] != 0) {
        h.verb = t[i++];
        lits->push_back(lit);
        lit.clear();
        shapes->push_back(h);
      }
    }
    lits->push_back(lit);
    return positional;
  }

  // Builds the case: format text, and the arguments in the order they are
  // passed (a fuzzed permutation when the conversions name their positions).
  // Input holding a NUL is format text, then the bytes that choose values;
  // other input chooses everything.
  void build(const uint8_t *data, size_t size) {
    std::vector<std::string> lits;
    std::vector<Shape> shapes;
    bool positional;
    const void *nul = memchr(data, 0, size);
    if (nul != nullptr) {
      std::string text(reinterpret_cast<const char *>(data), static_cast<const uint8_t *>(nul) - data);
      positional = parse(text, &lits, &shapes);
    } else {
      positional = in.ConsumeBool();
      int nconv = in.ConsumeIntegralInRange(1, 5);
      for (int i = 0; i < nconv; i++) {
        lits.push_back(in.ConsumeRandomLengthString(12));
        shapes.push_back(shape());
      }
      lits.push_back(in.ConsumeRandomLengthString(12));
    }
    int nconv = static_cast<int>(shapes.size());
    std::vector<Conv> convs;
    for (const Shape &h : shapes) convs.push_back(conversion(h, positional));
    std::vector<int> pos(args.size());
    for (size_t i = 0; i < pos.size(); i++) pos[i] = static_cast<int>(i);
    if (positional)
      for (size_t i = pos.size(); i > 1; i--)
        std::swap(pos[i - 1], pos[in.ConsumeIntegralInRange<size_t>(0, i - 1)]);
    auto at = [&](int arg) { return positional ? std::to_string(pos[arg] + 1) + "$" : std::string(); };
    for (int i = 0; i < nconv; i++) {
      const Conv &v = convs[i];
      literal(lits[i]);
      c.fmt += '%';
      if (v.verb == '%') {
        c.fmt += '%';
        continue;
      }
      c.fmt += at(v.value_arg) + v.flags;
      if (v.width_arg >= 0) c.fmt += "*" + at(v.width_arg);
      if (v.width >= 0) c.fmt += std::to_string(v.width);
      if (v.prec_arg >= 0) c.fmt += ".*" + at(v.prec_arg);
      if (v.prec == -2) c.fmt += ".";
      if (v.prec >= 0) c.fmt += "." + std::to_string(v.prec);
      c.fmt += v.size;
      c.fmt += v.verb;
    }
    literal(lits.back());
    c.args.resize(args.size());
    for (size_t i = 0; i < args.size(); i++) {
      Arg a = args[i];
      if (a.type == Type::kText) a.s = texts[a.i].c_str();
      c.args[pos[i]] = a;
    }
    int nsizes = in.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < nsizes; i++) c.sizes.push_back(in.ConsumeIntegralInRange(0, 80));
  }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fmtinstall(kCustomVerb, custom_verb);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const void *nul = memchr(data, 0, size);
  size_t skip = nul == nullptr ? 0 : static_cast<const uint8_t *>(nul) - data + 1;
  FuzzedDataProvider in(data + skip, size - skip);
  Builder b(in);
  b.build(data, size);
  call(b.c, 0);
  // The verb of our own prints its nested text in order.
  size_t from = 0;
  for (int v : b.customs) {
    char want[64];
    custom_expected(want, sizeof want, v);
    size_t at = last_output.find(want, from);
    if (at == std::string::npos) fail("custom verb", b.c.fmt, want, last_output);
    from = at + strlen(want);
  }
  return 0;
}
