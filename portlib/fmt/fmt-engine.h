// Private interface of the format engine: conversion specs, argument access,
// verb converters and the number layout shared by integer and float verbs.
#ifndef ZK_PORTLIB_FMT_FMT_ENGINE_H
#define ZK_PORTLIB_FMT_FMT_ENGINE_H

#include <portlib/fmt.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>

namespace zk::fmt::detail {

// The locale texts a record gets when none are given (fmtlocaleinit): a
// point, a comma, and groups of three (the last size repeats). The record
// never writes through its pointers to them.
inline constexpr char kDefaultDecimal[] = ".";
inline constexpr char kDefaultThousands[] = ",";
inline constexpr char kDefaultGrouping[] = "\3";

// fmtlocaleinit's work, for the engine's own sinks to have inline.
inline void locale_init(Fmt *f, char *decimal, char *thousands, char *grouping) {
  f->decimal = decimal && *decimal ? decimal : const_cast<char *>(kDefaultDecimal);
  f->thousands = thousands ? thousands : const_cast<char *>(kDefaultThousands);
  f->grouping = grouping ? grouping : const_cast<char *>(kDefaultGrouping);
}

// __needsep's work, inline for the number layout: counts the digit being
// placed and says whether a separator goes before it.
inline int needsep(int *ndig, char **grouping) {
  ++*ndig;
  unsigned g = static_cast<unsigned char>(**grouping);
  if (g == 0 || g == 127 || g == 255) return 0;
  if (*ndig <= static_cast<int>(g)) return 0;
  // The group is full: the digit being placed opens the next one.
  if ((*grouping)[1] != 0) ++*grouping;
  *ndig = 1;
  return 1;
}

// Highest argument number of a positional form ("%128$d"); larger ones fail.
constexpr int kMaxArgPos = 128;

// How a positional argument sits in the variable-argument list.
enum class ArgType : std::uint8_t { None, Int, Long, VLong, Ptr, Double };

// One parsed conversion: what follows a '%' up to and including the verb.
struct Spec {
  ulong flags = 0;    // Fmt* bits of fmt.h
  int width = 0;      // literal width (when width_arg < 0)
  int prec = 0;       // literal precision (when prec_arg < 0)
  int argpos = 0;     // n of "%n$", 0 for the next argument in order
  int width_arg = -1; // -1 literal or none, 0 '*', n '*n$'
  int prec_arg = -1;  // same for the precision
  Rune verb = 0;      // 0 when the format ended after the '%'
};

// Parses the conversion at p (just past '%') of a UTF-8 (Unit = char) or
// Rune format. Returns the position after the verb; at the format's end the
// verb is 0 and the result points at the terminating zero, never past it.
template <class Unit> const Unit *parse_spec(const Unit *p, Spec *s);

// A variable-argument list that a front (snprint, smprint, ...) started for
// the driver alone: it stays at the first argument while the driver runs, so
// positional arguments are found from it and f->args need not be copied.
struct ArgStart {
  va_list ap;
};

// The argument list of one driver call, for positional conversions. The
// driver (dofmt, dorfmt) creates one on its stack, captures f->args with it
// just before the first conversion takes an argument (unless a front gave
// the start of the list), and passes it to dispatch_verb; the whole format
// is scanned for the types of the positional arguments the first time one is
// used. Nothing of it outlives the call. (The list is not copied on entry: a
// copy that close to the caller's va_start reads the list while its stores
// are still in flight, which costs more than formatting a short number.)
class ArgContext {
public:
  ArgContext(Fmt *f, const void *format, int isrunes, ArgStart *start = nullptr)
      : f_(f), start_(start), format_(format), isrunes_(isrunes) {}
  ~ArgContext() {
    if (captured_) va_end(base_);
  }
  ArgContext(const ArgContext &) = delete;
  ArgContext &operator=(const ArgContext &) = delete;

  // Takes f->args as they stand as the list's start; later calls, and calls
  // on a context given its start, do nothing.
  void capture() {
    if (!captured_ && start_ == nullptr) {
      va_copy(base_, f_->args);
      captured_ = true;
    }
  }

  // Leaves dst (uninitialised on entry, va_end by the caller) at argument n
  // (1-based). False, and dst untouched, when n is out of range. Captures
  // the list if that has not happened yet.
  bool position(va_list &dst, int n);

private:
  void scan();

  Fmt *f_;
  ArgStart *start_;
  const void *format_;
  int isrunes_;
  bool captured_ = false;
  bool scanned_ = false;
  va_list base_;
  ArgType types_[kMaxArgPos + 1]; // filled by scan(), on the first positional use
};

// A record over the caller's buffer [buf, e) for snprint and seprint: one
// byte stays outside the window for the NUL, and without a flush callback
// the engine stops when the window is full (writers check room for a whole
// sequence, so none is cut).
inline void bounded_sink_init(Fmt *f, char *buf, char *e) {
  f->runes = 0;
  f->start = f->to = buf;
  f->stop = e - 1;
  f->flush = nullptr;
  f->farg = nullptr;
  f->nfmt = 0;
  f->flags = 0;
  locale_init(f, nullptr, nullptr, nullptr);
}

// dofmt, with the start of the argument list given by the front (or null).
int dofmt_from(Fmt *f, const char *fmt, ArgStart *start);

} // namespace zk::fmt::detail

// In a variadic front whose last named parameter is fmt: formats its
// arguments through the record f and stores dofmt's result in rc. The list
// starts in the record itself, and a second one stays at the first argument
// for positional conversions: neither is copied, so there is no copy to
// wait for. (va_start must be written in the variadic function: a macro.)
#define ZK_DOFMT_VARARGS(f, fmt, rc)                                                                         \
  do {                                                                                                       \
    zk::fmt::detail::ArgStart zk_start_;                                                                     \
    va_start(zk_start_.ap, fmt);                                                                             \
    va_start((f)->args, fmt);                                                                                \
    (rc) = zk::fmt::detail::dofmt_from((f), (fmt), &zk_start_);                                              \
    va_end((f)->args);                                                                                       \
    va_end(zk_start_.ap);                                                                                    \
  } while (0)

namespace zk::fmt::detail {

// Formats the conversion at fmt (just past '%'); ctx may be null, in which
// case positional arguments are typed from the rest of the format only.
// Returns the position after the verb, or null on failure.
const void *dispatch_verb(Fmt *f, const void *fmt, int isrunes, ArgContext *ctx);

// The type a built-in verb takes from the list under the size flags, or
// ArgType::Ptr for an installed verb, ArgType::None for none.
ArgType verb_arg_type(Rune verb, ulong flags);

using Converter = int (*)(Fmt *);

// Verbs installed by fmtinstall so far (slots are never freed), and the
// handler installed for a verb, or null. A zero count lets the driver skip
// the lookup for the built-in verbs it formats itself.
extern std::atomic<int> installed_verbs;
Converter find_installed(Rune verb);

// Built-in verb converters: each takes its argument from f->args, writes the
// verb's output (padding included) through the record, returns 0 or -1.
int convert_integer(Fmt *f);      // d i u o x X b p
int convert_float(Fmt *f);        // e E f F g G
int convert_char(Fmt *f);         // c
int convert_rune(Fmt *f);         // C
int convert_string(Fmt *f);       // s
int convert_runes(Fmt *f);        // S
int convert_percent(Fmt *f);      // %
int convert_quoted(Fmt *f);       // q (installed by quotefmtinstall)
int convert_quoted_runes(Fmt *f); // Q (installed by quotefmtinstall)

// How the digits of a number are grouped under the apostrophe flag.
enum class Grouping { None, Locale, Fours };

// A number laid out as [blanks][prefix][zeros][digits][point fraction zeros
// exponent][blanks]. Separators go between integer digits by the grouping;
// zero padding extends the integer digits (grouped too) to the width, and a
// padded field never begins with a separator: a column that could only take
// one is left blank.
struct NumberParts {
  const char *prefix = ""; // sign and radix prefix, ASCII
  int prefix_len = 0;
  const char *digits = ""; // integer digits, most significant first, ASCII
  int ndigits = 0;
  int min_digits = 0; // integer digits after precision zeros (>= ndigits)
  Grouping grouping = Grouping::None;
  bool zero_pad = false;       // the 0 flag applies
  const char *point = nullptr; // decimal-point text (UTF-8), or null for none
  const char *frac = "";       // fraction digits, ASCII
  int nfrac = 0;
  int frac_zeros = 0;   // zeros after the fraction digits
  const char *exp = ""; // exponent, ASCII ("e+05")
  int nexp = 0;
};

// Writes a number laid out by parts with the record's width and flags.
int emit_number(Fmt *f, const NumberParts &parts);

// Runes in a NUL-terminated UTF-8 text.
int utf8_runes(const char *s);

} // namespace zk::fmt::detail

#endif
