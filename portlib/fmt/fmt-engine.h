// Private interface of the format engine: conversion specs, argument access,
// verb converters and the number layout shared by integer and float verbs.
#ifndef ZK_PORTLIB_FMT_FMT_ENGINE_H
#define ZK_PORTLIB_FMT_FMT_ENGINE_H

#include "fmt-writer.h"

#include <portlib/fmt.h>

#include <array>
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

// Results of the engine's internal routines. Writer puts answer whether the
// units fit (bool); everything that formats returns kOk or kFailed, and
// ZK_FMT_TRY passes a failure on.
enum : int { kOk = 0, kFailed = -1 };
constexpr bool succeeded(bool fit) {
  return fit;
}
constexpr bool succeeded(int rc) {
  return rc >= 0;
}
#define ZK_FMT_TRY(expr)                                                                                     \
  do {                                                                                                       \
    if (!zk::fmt::detail::succeeded(expr)) return zk::fmt::detail::kFailed;                                  \
  } while (0)

// Runs fn(f), a part of the engine that is out of line and writes through
// the record itself: the writer hands its cursor over and takes it back.
// (Passing the writer instead would keep its cursor out of registers in
// the drivers' loops.)
template <class Out, class Fn> [[gnu::always_inline]] inline int through_record(Writer<Out> &w, Fn fn) {
  ZK_FMT_TRY(w.sync());
  int rc = fn(w.record());
  w.reload();
  return rc;
}

// What a null s, S, q or Q argument prints.
inline constexpr char kNil[] = "<nil>";
// kNil for the s verb's inline copy, through a register: seen as the 6-byte
// constant, the copy's paths for longer texts are warned of as reading past it.
inline const char *nil_text() {
  const char *s = kNil;
  asm("" : "+r"(s));
  return s;
}

// Highest argument number of a positional form ("%128$d"); larger ones fail.
constexpr int kMaxArgPos = 128;

// How an argument sits in the variable-argument list.
enum class ArgType : std::uint8_t { None, Int, Long, VLong, Ptr, Double };

// The type a built-in verb takes from the list under the size flags, None
// for a verb that is not built in. The one table for fetching an argument
// and for stepping over positional ones.
constexpr ArgType builtin_arg_type(Rune verb, ulong flags) {
  switch (verb) {
  case 'd':
  case 'i':
  case 'u':
  case 'o':
  case 'x':
  case 'X':
  case 'b':
    if (flags & FmtVLong) return ArgType::VLong;
    if (flags & FmtLong) return ArgType::Long;
    return ArgType::Int;
  case 'c':
  case 'C':
    return ArgType::Int;
  case 'p':
  case 's':
  case 'S':
    return ArgType::Ptr;
  case 'e':
  case 'E':
  case 'f':
  case 'F':
  case 'g':
  case 'G':
    return ArgType::Double;
  default:
    return ArgType::None;
  }
}

// Whether verb is one of the built-in verbs above or '%'.
constexpr bool is_builtin_verb(Rune verb) {
  constexpr auto bits = [] {
    std::uint64_t b[2] = {0, 0};
    for (Rune c = 1; c < 128; c++)
      if (c == '%' || builtin_arg_type(c, 0) != ArgType::None) b[c / 64] |= std::uint64_t{1} << (c % 64);
    return std::array<std::uint64_t, 2>{b[0], b[1]};
  }();
  return verb < 128 && (bits[verb / 64] >> (verb % 64) & 1);
}

// The type of the argument that verb takes: an installed verb's is a
// pointer (fmt.h), a built-in verb's comes from the table above.
ArgType verb_arg_type(Rune verb, ulong flags);

// Steps ap over one argument of type t (None is taken as an int).
inline void skip_arg(va_list &ap, ArgType t) {
  switch (t) {
  case ArgType::Long:
    (void)va_arg(ap, long);
    break;
  case ArgType::VLong:
    (void)va_arg(ap, long long);
    break;
  case ArgType::Ptr:
    (void)va_arg(ap, void *);
    break;
  case ArgType::Double:
    (void)va_arg(ap, double);
    break;
  case ArgType::None:
  case ArgType::Int:
    (void)va_arg(ap, int);
    break;
  }
}

// One parsed conversion: what follows a '%' up to and including the verb.
struct Spec {
  ulong flags = 0;        // Fmt* bits of fmt.h
  int width = 0;          // literal width (when width_arg < 0)
  int prec = 0;           // literal precision (when prec_arg < 0)
  int argpos = 0;         // n of "%n$", 0 for the next argument in order
  int width_arg = -1;     // -1 literal or none, 0 '*', n '*n$'
  int prec_arg = -1;      // same for the precision
  Rune verb = 0;          // 0 when the format ended after the '%'
  bool from_list = false; // a '*' or a position: arguments other than the verb's own
};

// Sets the record's description of the verb being converted, which the
// converters out of line and installed handlers read. The inline ones read
// the Spec, in registers, and the record is described after them: its
// fields stored before would be loaded back at once, every load waiting on
// its store.
inline void describe_verb(Fmt *f, const Spec &s) {
  f->r = s.verb;
  f->width = s.width;
  f->prec = s.prec;
  f->flags = s.flags;
}

// The record's description read back, for a converter entered through it.
inline Spec described_verb(const Fmt *f) {
  Spec s;
  s.verb = f->r;
  s.width = f->width;
  s.prec = f->prec;
  s.flags = f->flags;
  return s;
}

// A variable-argument list that a front (snprint, smprint, ...) started for
// the driver alone: it stays at the first argument while the driver runs, so
// positional arguments are found from it and f->args need not be copied.
struct ArgStart {
  va_list ap;
};

// The argument list of one driver call, for positional conversions. The
// driver (dofmt, dorfmt) creates one on its stack; format_verb captures
// f->args with it before it takes any argument (unless a front gave the
// start of the list), and the whole format is scanned for the types of the
// positional arguments the first time one is used. Nothing of it outlives
// the call. (The list is not copied on entry: a copy that close to the
// caller's va_start reads the list while its stores are still in flight,
// which costs more than formatting a short number.)
class ArgContext {
public:
  ArgContext(Fmt *f, const void *format, int isrunes, ArgStart *start = nullptr)
      : f_(f), start_(start), format_(format), isrunes_(isrunes), captured_(start != nullptr) {
#ifdef ZK_FMT_CHECK_ARGS
    if (start_ == nullptr) va_copy(entry_, f->args);
#endif
  }
  ~ArgContext() {
    if (captured_ && start_ == nullptr) va_end(base_);
#ifdef ZK_FMT_CHECK_ARGS
    if (start_ == nullptr) va_end(entry_);
#endif
  }
  ArgContext(const ArgContext &) = delete;
  ArgContext &operator=(const ArgContext &) = delete;

  // Takes f->args as they stand as the list's start; later calls, and calls
  // on a context given its start, do nothing.
  void capture() {
    if (!captured_) capture_list();
  }

  // Leaves dst (uninitialised on entry, va_end by the caller) at argument n
  // (1-based). False, and dst untouched, when n is out of range. Captures
  // the list if that has not happened yet.
  bool position(va_list &dst, int n);

private:
  void capture_list();
  void scan();
  // Debug builds (ZK_FMT_CHECK_ARGS): the list must still be where it was
  // when the context was made, or an argument was taken before the capture
  // and every positional argument would be off by it. Not tied to NDEBUG:
  // distributions build without it, and the copy it takes of the list on
  // every call costs more than a short conversion.
  void check_unread() const;

  Fmt *f_;
  ArgStart *start_;
  const void *format_;
  int isrunes_;
  bool captured_; // the list's start is known: a front's, or base_
  bool scanned_ = false;
  va_list base_;
#ifdef ZK_FMT_CHECK_ARGS
  va_list entry_;
#endif
  ArgType types_[kMaxArgPos + 1]; // filled by scan(), on the first positional use
};

// Points f->args at another list for the lifetime of the object, then puts
// the record's own list back where it stood.
class ArgsSwap {
public:
  ArgsSwap(Fmt *f, va_list with) : f_(f) {
    va_copy(saved_, f->args);
    va_end(f->args);
    va_copy(f->args, with);
  }
  ~ArgsSwap() {
    va_end(f_->args);
    va_copy(f_->args, saved_);
    va_end(saved_);
  }
  ArgsSwap(const ArgsSwap &) = delete;
  ArgsSwap &operator=(const ArgsSwap &) = delete;

private:
  Fmt *f_;
  va_list saved_;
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

// The driver behind every front: formats fmt with the record's list, which
// starts at start when the front gave one (or null). Units added, or -1.
int dofmt_from(Fmt *f, const char *fmt, ArgStart *start);

// The fronts' entry with a list of the caller's: runs the driver on a copy
// of args in f->args.
inline int dofmt_list(Fmt *f, const char *fmt, va_list args) {
  va_copy(f->args, args);
  int n = dofmt_from(f, fmt, nullptr);
  va_end(f->args);
  return n;
}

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

using Converter = int (*)(Fmt *);

// Verbs installed by fmtinstall so far (slots are never freed, only reset
// by tests), and the handler installed for a verb, or null. A zero count
// lets format_verb skip the lookup for the built-in verbs.
extern std::atomic<int> installed_verbs;
Converter find_installed(Rune verb);
// Forgets every installed verb, so that each test starts from the built-in
// table. Not for use while another thread formats.
void reset_installed_verbs();

// Built-in verb converters (convert_integer for d i u o x X b p and
// convert_string for s are inline, in integer-verbs.h and text-verbs.h): each takes its argument from the
// record's list, writes the verb's output (padding included) through w, and returns kOk or kFailed. The
// record's r, width, prec and flags describe the verb.
template <class Unit> int convert_char(Writer<Unit> &w);  // c
template <class Unit> int convert_rune(Writer<Unit> &w);  // C
template <class Unit> int convert_runes(Writer<Unit> &w); // S
int convert_float(Fmt *f);                                // e E f F g G, through the record
int convert_quoted(Fmt *f);                               // q (installed by quotefmtinstall)
int convert_quoted_runes(Fmt *f);                         // Q (installed by quotefmtinstall)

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
template <class Unit> int emit_number(Writer<Unit> &w, const NumberParts &parts);
// The same through the record, for a converter without a writer of its own.
int emit_number(Fmt *f, const NumberParts &parts);

} // namespace zk::fmt::detail

#endif
