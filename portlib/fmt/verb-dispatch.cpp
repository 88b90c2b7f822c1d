// Verb dispatch: parses one conversion, finds its converter (installed verbs
// first, then the built-in ones) and runs it on the right argument.
#include "fmt-engine.h"
#include "fmt-writer.h"

#include <atomic>
#include <climits>

namespace zk::fmt::detail {
namespace {

constexpr int kMaxInstalled = 64;

// Installed verbs. Constant-initialised (no constructor runs); a slot's
// handler is published before the count that makes it visible.
struct Installed {
  std::atomic<Rune> verb{0};
  std::atomic<Converter> fn{nullptr};
};
Installed installed[kMaxInstalled];

} // namespace

std::atomic<int> installed_verbs{0};

Converter find_installed(Rune verb) {
  int n = installed_verbs.load(std::memory_order_acquire);
  for (int i = 0; i < n; i++)
    if (installed[i].verb.load(std::memory_order_relaxed) == verb)
      return installed[i].fn.load(std::memory_order_acquire);
  return nullptr;
}

namespace {

Converter find_builtin(Rune verb) {
  switch (verb) {
  case 'd':
  case 'i':
  case 'u':
  case 'o':
  case 'x':
  case 'X':
  case 'b':
  case 'p':
    return convert_integer;
  case 'e':
  case 'E':
  case 'f':
  case 'F':
  case 'g':
  case 'G':
    return convert_float;
  case 'c':
    return convert_char;
  case 'C':
    return convert_rune;
  case 's':
    return convert_string;
  case 'S':
    return convert_runes;
  case '%':
    return convert_percent;
  default:
    return nullptr;
  }
}

// Characters the parser takes before the verb; they cannot be verbs.
constexpr bool is_spec_char(Rune c) {
  switch (c) {
  case '-':
  case '+':
  case ' ':
  case '#':
  case '\'':
  case '.':
  case '*':
  case '$':
  case 'h':
  case 'l':
  case 'z':
  case 'j':
  case 't':
    return true;
  default:
    return c >= '0' && c <= '9';
  }
}

template <class Unit> Rune unit_at(const Unit *p) {
  return static_cast<Rune>(*p);
}
template <> Rune unit_at<char>(const char *p) {
  return static_cast<unsigned char>(*p);
}

constexpr bool is_digit(Rune c) {
  return c >= '0' && c <= '9';
}

// Reads decimal digits at p, saturating at INT_MAX.
template <class Unit> int read_number(const Unit *&p) {
  int n = 0;
  for (; is_digit(unit_at(p)); p++) {
    int d = static_cast<int>(unit_at(p) - '0');
    n = n > (INT_MAX - d) / 10 ? INT_MAX : n * 10 + d;
  }
  return n;
}

// "*" or "*n$" at p (p just past the star): 0 for the next argument, n for a
// positional one.
template <class Unit> int read_star(const Unit *&p) {
  const Unit *q = p;
  if (is_digit(unit_at(q))) {
    int n = read_number(q);
    if (unit_at(q) == '$') {
      p = q + 1;
      return n > 0 ? n : INT_MAX; // "*0$" names no argument: fails like any out-of-range one
    }
  }
  return 0;
}

// Leaves ap at positional argument n. Without the driver's context the
// types come from this conversion (its '%' is just before fmt) onwards.
template <class Unit> bool position(Fmt *f, ArgContext *ctx, const Unit *fmt, va_list &ap, int n) {
  if (ctx) return ctx->position(ap, n);
  ArgContext local(f, fmt - 1, std::is_same_v<Unit, Rune> ? 1 : 0);
  return local.position(ap, n);
}

// An int taken from the list: the next one, or positional argument n.
template <class Unit> bool fetch_int(Fmt *f, ArgContext *ctx, const Unit *fmt, int n, int *out) {
  if (n == 0) {
    *out = va_arg(f->args, int);
    return true;
  }
  va_list ap;
  if (!position(f, ctx, fmt, ap, n)) return false;
  *out = va_arg(ap, int);
  va_end(ap);
  return true;
}

// Writes an unknown conversion as it stands in the format, from the '%' to
// the verb.
template <class Unit> int echo(Fmt *f, const Unit *from, const Unit *to) {
  auto put_all = [&](auto &w) {
    if (!w.put_rune('%')) return -1;
    if constexpr (std::is_same_v<Unit, char>) {
      if (!w.put_utf8(from, static_cast<std::size_t>(to - from))) return -1;
    } else {
      for (const Unit *p = from; p < to; p++)
        if (!w.put_rune(*p)) return -1;
    }
    return 0;
  };
  if (f->runes) {
    Writer<Rune> w(f);
    return put_all(w);
  }
  Writer<char> w(f);
  return put_all(w);
}

template <class Unit> const Unit *dispatch(Fmt *f, const Unit *fmt, ArgContext *ctx) {
  Spec s;
  const Unit *end;
  Rune c0 = unit_at(fmt);
  if (c0 != 0 && c0 < Runeself && !is_spec_char(c0)) {
    // A bare verb ("%d"): what parse_spec would find, without parsing.
    s.verb = c0;
    end = fmt + 1;
  } else {
    end = parse_spec(fmt, &s);
  }
  if (s.verb == 0) // a '%' ends the format: shown as it stands
    return echo(f, fmt, end) < 0 ? nullptr : end;

  Converter fn = find_installed(s.verb);
  if (!fn) fn = find_builtin(s.verb);
  if (!fn) return echo(f, fmt, end) < 0 ? nullptr : end;

  ulong flags = s.flags;
  int width = s.width, prec = s.prec;
  if (s.width_arg >= 0) {
    if (!fetch_int(f, ctx, fmt, s.width_arg, &width)) return nullptr;
    flags |= FmtWidth;
    if (width < 0) { // a negative width from an argument means '-'
      flags |= FmtLeft;
      width = width == INT_MIN ? INT_MAX : -width;
    }
  }
  if (s.prec_arg >= 0) {
    if (!fetch_int(f, ctx, fmt, s.prec_arg, &prec)) return nullptr;
    if (prec < 0) { // as if no precision were given
      flags &= ~static_cast<ulong>(FmtPrec);
      prec = 0;
    }
  }
  f->r = s.verb;
  f->width = width;
  f->prec = prec;
  f->flags = flags;

  int rc;
  if (s.argpos == 0) {
    rc = fn(f);
  } else {
    // The converter reads f->args: point it at the positional argument for
    // the duration of the call, then put the caller's list back. The
    // argument is found first, while f->args is still valid to copy from.
    va_list ap;
    if (!position(f, ctx, fmt, ap, s.argpos)) return nullptr;
    va_list saved;
    va_copy(saved, f->args);
    va_end(f->args);
    va_copy(f->args, ap);
    va_end(ap);
    rc = fn(f);
    va_end(f->args);
    va_copy(f->args, saved);
    va_end(saved);
  }
  return rc < 0 ? nullptr : end;
}

} // namespace

template <class Unit> const Unit *parse_spec(const Unit *p, Spec *s) {
  *s = Spec{};
  // "%n$": the argument's position.
  if (is_digit(unit_at(p))) {
    const Unit *q = p;
    int n = read_number(q);
    if (unit_at(q) == '$') {
      s->argpos = n > 0 ? n : INT_MAX;
      p = q + 1;
    }
  }
  for (;; p++) {
    switch (unit_at(p)) {
    case '-':
      s->flags |= FmtLeft;
      continue;
    case '+':
      s->flags |= FmtSign;
      continue;
    case ' ':
      s->flags |= FmtSpace;
      continue;
    case '#':
      s->flags |= FmtSharp;
      continue;
    case '\'':
      s->flags |= FmtApost;
      continue;
    case '0':
      s->flags |= FmtZero;
      continue;
    default:
      break;
    }
    break;
  }
  if (unit_at(p) == '*') {
    p++;
    s->width_arg = read_star(p);
    // Digits after a width taken from an argument never replace it: a
    // leading 0 still asks for zero padding, the rest are read and ignored
    // ("%4$*5$06d" is zero-padded to the width of argument 5).
    if (unit_at(p) == '0') s->flags |= FmtZero;
    while (is_digit(unit_at(p))) p++;
  } else if (is_digit(unit_at(p))) {
    s->width = read_number(p);
    s->flags |= FmtWidth;
  }
  if (unit_at(p) == '.') {
    p++;
    s->flags |= FmtPrec;
    if (unit_at(p) == '*') {
      p++;
      s->prec_arg = read_star(p);
    } else {
      s->prec = read_number(p);
    }
  }
  for (;; p++) {
    switch (unit_at(p)) {
    case 'h':
      s->flags |= (s->flags & FmtShort) ? FmtByte : FmtShort;
      continue;
    case 'l':
      s->flags |= (s->flags & FmtLong) ? FmtVLong : FmtLong;
      continue;
    case 'j':
      s->flags |= FmtVLong;
      continue;
    case 'z':
    case 't':
      s->flags |= FmtLong;
      continue; // size_t and ptrdiff_t are longs on our targets
    default:
      break;
    }
    break;
  }
  if (s->flags & FmtByte) s->flags &= ~static_cast<ulong>(FmtShort);
  if (s->flags & FmtVLong) s->flags &= ~static_cast<ulong>(FmtLong);
  if (unit_at(p) == 0) return p;
  if constexpr (std::is_same_v<Unit, char>) {
    if (unit_at(p) < Runeself) {
      s->verb = unit_at(p);
      return p + 1;
    }
    Rune r;
    int n = chartorune(&r, p);
    s->verb = r;
    return p + n;
  } else {
    s->verb = *p;
    return p + 1;
  }
}

template const char *parse_spec<char>(const char *, Spec *);
template const Rune *parse_spec<Rune>(const Rune *, Spec *);

ArgType verb_arg_type(Rune verb, ulong flags) {
  if (find_installed(verb) && !find_builtin(verb)) return ArgType::Ptr;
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
  case 'q':
  case 'Q':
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

const void *dispatch_verb(Fmt *f, const void *fmt, int isrunes, ArgContext *ctx) {
  if (isrunes) return dispatch(f, static_cast<const Rune *>(fmt), ctx);
  return dispatch(f, static_cast<const char *>(fmt), ctx);
}

} // namespace zk::fmt::detail

using namespace zk::fmt::detail;

extern "C" void *__fmtdispatch(Fmt *f, const void *fmt, int isrunes) {
  return const_cast<void *>(dispatch_verb(f, fmt, isrunes, nullptr));
}

extern "C" int fmtinstall(int c, int (*fn)(Fmt *)) {
  if (c <= 0 || c > Runemax || fn == nullptr || is_spec_char(static_cast<Rune>(c))) return -1;
  Rune verb = static_cast<Rune>(c);
  int n = installed_verbs.load(std::memory_order_acquire);
  for (int i = 0; i < n; i++) {
    if (installed[i].verb.load(std::memory_order_relaxed) == verb) {
      installed[i].fn.store(fn, std::memory_order_release);
      return 0;
    }
  }
  if (n == kMaxInstalled) return -1;
  installed[n].verb.store(verb, std::memory_order_relaxed);
  installed[n].fn.store(fn, std::memory_order_relaxed);
  installed_verbs.store(n + 1, std::memory_order_release);
  return 0;
}
