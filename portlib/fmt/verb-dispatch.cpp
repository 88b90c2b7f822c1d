// Verb dispatch: parses one conversion, finds its converter (installed verbs
// first, then the built-in ones) and runs it on the right argument.
#include "fmt-engine.h"
#include "fmt-writer.h"
#include "format-verb.h"

#include <atomic>
#include <climits>

namespace zk::fmt::detail {
namespace {

constexpr int kMaxInstalled = 64;

// Installed verbs. Constant-initialised (no constructor runs). A slot is
// claimed by setting its verb from 0, its handler is stored next, and the
// count that makes it visible is raised last; a slot seen before its
// handler is stored reads as not installed yet.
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
    if (installed[i].verb.load(std::memory_order_acquire) == verb)
      return installed[i].fn.load(std::memory_order_acquire);
  return nullptr;
}

ArgType verb_arg_type(Rune verb, ulong flags) {
  ArgType t = builtin_arg_type(verb, flags);
  if (t == ArgType::None && find_installed(verb)) return ArgType::Ptr;
  return t;
}

namespace {

// An int taken from the list: the next one, or positional argument n.
bool fetch_int(Fmt *f, ArgContext *ctx, int n, int *out) {
  if (n == 0) {
    *out = va_arg(f->args, int);
    return true;
  }
  va_list ap;
  if (!ctx->position(ap, n)) return false;
  *out = va_arg(ap, int);
  va_end(ap);
  return true;
}

} // namespace

namespace {

template <class Out> int convert_rest(Fmt *f) {
  Writer<Out> w(f);
  switch (f->r) {
  case 'c':
    return convert_char(w);
  case 'C':
    return convert_rune(w);
  case 'S':
    return convert_runes(w);
  default: // '%'
    return w.put('%') ? kOk : kFailed;
  }
}

// The verb's converter, the record's list at its argument. (A verb that is
// neither installed nor built in never comes here: nothing to echo.)
int run_converter(Fmt *f, Converter installed) {
  if (installed) return installed(f) < 0 ? kFailed : kOk;
  const char *none = nullptr;
  Spec s = described_verb(f);
  if (f->runes) {
    Writer<Rune> w(f);
    return convert(w, s, none, none);
  }
  Writer<char> w(f);
  return convert(w, s, none, none);
}

} // namespace

int convert_record(Fmt *f) {
  return f->runes ? convert_rest<Rune>(f) : convert_rest<char>(f);
}

int convert_general(Fmt *f, Spec s, Converter installed, ArgContext *ctx) {
  if (s.width_arg >= 0) {
    if (!fetch_int(f, ctx, s.width_arg, &s.width)) return kFailed;
    s.flags |= FmtWidth;
    if (s.width < 0) { // a negative width from an argument means '-'
      s.flags |= FmtLeft;
      s.width = s.width == INT_MIN ? INT_MAX : -s.width;
    }
  }
  if (s.prec_arg >= 0) {
    if (!fetch_int(f, ctx, s.prec_arg, &s.prec)) return kFailed;
    if (s.prec < 0) { // as if no precision were given
      s.flags &= ~static_cast<ulong>(FmtPrec);
      s.prec = 0;
    }
  }
  describe_verb(f, s);
  if (s.argpos == 0) return run_converter(f, installed);
  // The converter reads f->args: it sees the positional argument for the
  // duration of the call. The argument is found first, while f->args is
  // still valid to copy from.
  va_list ap;
  if (!ctx->position(ap, s.argpos)) return kFailed;
  ArgsSwap swap(f, ap);
  va_end(ap);
  return run_converter(f, installed);
}

} // namespace zk::fmt::detail

using namespace zk::fmt::detail;

namespace {

template <class Out, class Unit> const Unit *dispatch_into(Fmt *f, const Unit *fmt) {
  // Positional arguments are typed from this conversion (its '%' is just
  // before fmt) onwards.
  ArgContext ctx(f, fmt - 1, std::is_same_v<Unit, Rune> ? 1 : 0);
  Writer<Out> w(f);
  const Unit *end = format_verb(w, fmt, &ctx);
  if (!w.sync()) return nullptr;
  return end;
}

template <class Unit> const Unit *dispatch_alone(Fmt *f, const Unit *fmt) {
  return f->runes ? dispatch_into<Rune>(f, fmt) : dispatch_into<char>(f, fmt);
}

} // namespace

extern "C" void *__fmtdispatch(Fmt *f, const void *fmt, int isrunes) {
  const void *end = isrunes ? static_cast<const void *>(dispatch_alone(f, static_cast<const Rune *>(fmt)))
                            : static_cast<const void *>(dispatch_alone(f, static_cast<const char *>(fmt)));
  return const_cast<void *>(end);
}

void zk::fmt::detail::reset_installed_verbs() {
  for (Installed &slot : installed) {
    slot.verb.store(0, std::memory_order_relaxed);
    slot.fn.store(nullptr, std::memory_order_relaxed);
  }
  installed_verbs.store(0, std::memory_order_release);
}

extern "C" int fmtinstall(int c, int (*fn)(Fmt *)) {
  if (c <= 0 || c > Runemax || fn == nullptr || is_spec_char(static_cast<Rune>(c))) return -1;
  Rune verb = static_cast<Rune>(c);
  for (int i = 0; i < kMaxInstalled; i++) {
    Rune seen = installed[i].verb.load(std::memory_order_acquire);
    // A free slot is claimed by compare-and-swap: of two threads installing
    // at once, one gets it and the other moves on (or finds its own verb).
    if (seen == 0 && installed[i].verb.compare_exchange_strong(seen, verb, std::memory_order_acq_rel)) {
      installed[i].fn.store(fn, std::memory_order_release);
      int n = installed_verbs.load(std::memory_order_relaxed);
      while (n < i + 1 && !installed_verbs.compare_exchange_weak(n, i + 1, std::memory_order_release,
                                                                 std::memory_order_relaxed)) {
      }
      return 0;
    }
    if (seen == verb) {
      installed[i].fn.store(fn, std::memory_order_release);
      return 0;
    }
  }
  return -1;
}
