// One conversion, from the character after its '%' to the converter: the
// parser, the argument fetch for '*' and positions, and the choice of
// converter. Inline, so that each driver's loop keeps its writer's cursor
// in registers through the common conversions.
#ifndef ZK_PORTLIB_FMT_FORMAT_VERB_H
#define ZK_PORTLIB_FMT_FORMAT_VERB_H

#include "fmt-engine.h"
#include "fmt-writer.h"
#include "integer-verbs.h"
#include "text-verbs.h"

#include <atomic>
#include <climits>
#include <cstdarg>
#include <type_traits>

namespace zk::fmt::detail {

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
template <> inline Rune unit_at<char>(const char *p) {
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
    if (n <= (INT_MAX - 9) / 10)
      n = n * 10 + d;
    else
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

// Writes an unknown conversion as it stands in the format, from the '%' to
// the verb.
template <class Unit> int echo(Fmt *f, const Unit *from, const Unit *to) {
  auto put_all = [&](auto &w) {
    ZK_FMT_TRY(w.put_rune('%'));
    if constexpr (std::is_same_v<Unit, char>) {
      ZK_FMT_TRY(w.put_utf8(from, static_cast<std::size_t>(to - from)));
    } else {
      for (const Unit *p = from; p < to; p++) ZK_FMT_TRY(w.put_rune(*p));
    }
    return kOk;
  };
  if (f->runes) {
    Writer<Rune> w(f);
    return put_all(w);
  }
  Writer<char> w(f);
  return put_all(w);
}

// The verbs that convert() converts inline, from the parsed conversion.
constexpr bool converted_inline(Rune verb) {
  switch (verb) {
  case 'd':
  case 'i':
  case 'u':
  case 'o':
  case 'x':
  case 'X':
  case 'b':
  case 'p':
  case 's':
    return true;
  default:
    return false;
  }
}

// The verbs converted out of line, c C S and %: the verb in f->r.
int convert_record(Fmt *f);

// Runs the built-in converter of the verb s, or echoes an unknown
// conversion (from, just past its '%', to end). The integer verbs and s,
// the common ones, are converted here from s; the others through the
// record, which then describes the verb.
template <class Out, class Unit>
[[gnu::always_inline]] inline int convert(Writer<Out> &w, const Spec &s, const Unit *from, const Unit *end) {
  Rune verb = s.verb;
  // The commonest verbs by a compare each, before the table jump.
  if (verb == 'd') return convert_integer(w, s, true);
  if (verb == 's') return convert_string(w, s);
  if (verb == 'x') return convert_integer(w, s, false);
  switch (verb) {
  case 'i':
    return convert_integer(w, s, true);
  case 'u':
  case 'o':
  case 'X':
  case 'b':
  case 'p':
    return convert_integer(w, s, false);
  case 'e':
  case 'E':
  case 'f':
  case 'F':
  case 'g':
  case 'G':
    describe_verb(w.record(), s);
    return through_record(w, convert_float);
  case 'c':
  case 'C':
  case 'S':
  case '%':
    describe_verb(w.record(), s);
    return through_record(w, convert_record);
  default: // unknown, or no verb
    describe_verb(w.record(), s);
    return through_record(w, [&](Fmt *f) { return echo(f, from, end); });
  }
}

// Converts an installed verb, or one whose width, precision or argument
// comes from the list ('*', "*n$", "%n$"), through the record: out of line,
// as taking a copy of a list keeps a function from being inlined.
int convert_general(Fmt *f, Spec s, Converter installed, ArgContext *ctx);

// Parses the conversion at p (just past '%') of a UTF-8 (Unit = char) or
// Rune format. Returns the position after the verb; at the format's end the
// verb is 0 and the result points at the terminating zero, never past it.
template <class Unit> [[gnu::always_inline]] inline const Unit *parse_spec(const Unit *p, Spec *s) {
  *s = Spec{};
  Rune c0 = unit_at(p);
  if (c0 != 0 && c0 < Runeself && !is_spec_char(c0)) {
    // The commonest shape, a bare verb ("%d"): nothing else to read.
    s->verb = c0;
    return p + 1;
  }
  {
    // The next common shapes, read in one pass: '-', '0' or '\'', a short
    // width, l or ll, then the verb ("%-20s", "%08d", "%lld", "%'d").
    // Anything else is read again from the start below.
    const Unit *q = p;
    Rune c = c0;
    ulong fl = 0;
    if (c == '-' || c == '0') {
      fl = c == '-' ? FmtLeft : FmtZero;
      c = unit_at(++q);
    } else if (c == '\'') {
      fl = FmtApost;
      c = unit_at(++q);
    }
    int width = 0;
    if (c >= '1' && c <= '9') {
      fl |= FmtWidth;
      for (int i = 0; i < 6 && is_digit(c); i++, c = unit_at(++q))
        width = width * 10 + static_cast<int>(c - '0');
    }
    if (c == 'l') {
      c = unit_at(++q);
      fl |= c == 'l' ? FmtVLong : FmtLong;
      if (c == 'l') c = unit_at(++q);
    }
    if (c != 0 && c < Runeself && !is_spec_char(c)) {
      s->flags = fl;
      s->width = width;
      s->verb = c;
      return q + 1;
    }
  }
  // "%n$": the argument's position. Digits without a '$' are the width,
  // after the 0 flags they begin with.
  bool width_read = false;
  if (is_digit(c0)) {
    const Unit *q = p;
    int n = c0 == '0' ? 0 : read_number(q);
    if (c0 == '0') {
      while (is_digit(unit_at(q))) q++;
      if (unit_at(q) == '$') {
        q = p;
        n = read_number(q);
      }
    }
    if (unit_at(q) == '$') {
      s->argpos = n > 0 ? n : INT_MAX;
      s->from_list = true;
      p = q + 1;
    } else if (c0 != '0') {
      s->width = n;
      s->flags |= FmtWidth;
      p = q;
      width_read = true;
    }
  }
  for (; !width_read; p++) {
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
  if (!width_read && unit_at(p) == '*') {
    p++;
    s->width_arg = read_star(p);
    s->from_list = true;
    // Digits after a width taken from an argument never replace it: a
    // leading 0 still asks for zero padding, the rest are read and ignored
    // ("%4$*5$06d" is zero-padded to the width of argument 5).
    if (unit_at(p) == '0') s->flags |= FmtZero;
    while (is_digit(unit_at(p))) p++;
  } else if (!width_read && is_digit(unit_at(p))) {
    s->width = read_number(p);
    s->flags |= FmtWidth;
  }
  if (unit_at(p) == '.') {
    p++;
    s->flags |= FmtPrec;
    if (unit_at(p) == '*') {
      p++;
      s->prec_arg = read_star(p);
      s->from_list = true;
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

// Formats the conversion at fmt (just past '%') through the writer w, Out
// being the sink's unit and Unit the format's. Every conversion of every
// driver comes here. Returns the position after the verb, or null on
// failure.
template <class Out, class Unit>
[[gnu::always_inline]] inline const Unit *format_verb(Writer<Out> &w, const Unit *fmt, ArgContext *ctx) {
  ctx->capture();
  Spec s;
  const Unit *end = parse_spec(fmt, &s);
  Converter installed = nullptr;
  if (installed_verbs.load(std::memory_order_acquire) != 0) [[unlikely]]
    installed = find_installed(s.verb);
  int rc;
  if (!installed && !s.from_list) [[likely]] {
    rc = convert(w, s, fmt, end);
    // After an inline converter the record describes the verb too, as after
    // any other; stored last, nothing waits on these stores.
    if (converted_inline(s.verb)) describe_verb(w.record(), s);
  } else if (installed || is_builtin_verb(s.verb)) {
    rc = through_record(w, [s, installed, ctx](Fmt *f) { return convert_general(f, s, installed, ctx); });
  } else { // unknown, or no verb: echoed without taking an argument
    rc = through_record(w, [&](Fmt *f) { return echo(f, fmt, end); });
  }
  return rc < 0 ? nullptr : end;
}

} // namespace zk::fmt::detail

#endif
