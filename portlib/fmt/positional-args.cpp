// Positional arguments ("%n$", "*n$"): each argument's type comes from the
// verb that names it, found by scanning the whole format, so that arguments
// of different widths can be stepped over to reach the one wanted.
#include "fmt-engine.h"
#include "format-verb.h"

#include <cassert>
#include <cstring>
#include <type_traits>

namespace zk::fmt::detail {

namespace {

// Records in types the argument type of every positional verb, width and
// precision of the format. The first type found for an argument is kept.
template <class Unit> void scan_format(const Unit *p, ArgType *types) {
  auto note = [&](int n, ArgType t) {
    if (n > 0 && n <= kMaxArgPos && types[n] == ArgType::None) types[n] = t;
  };
  while (unit_at(p) != 0) {
    if (unit_at(p++) != '%') continue;
    Spec s;
    p = parse_spec(p, &s);
    if (s.width_arg > 0) note(s.width_arg, ArgType::Int);
    if (s.prec_arg > 0) note(s.prec_arg, ArgType::Int);
    if (s.argpos > 0) note(s.argpos, verb_arg_type(s.verb, s.flags));
  }
}

} // namespace

void ArgContext::scan() {
  scanned_ = true;
  // Cleared only here: most formats never name an argument by position.
  for (ArgType &t : types_) t = ArgType::None;
  if (isrunes_)
    scan_format(static_cast<const Rune *>(format_), types_);
  else
    scan_format(static_cast<const char *>(format_), types_);
}

bool ArgContext::position(va_list &dst, int n) {
  if (n <= 0 || n > kMaxArgPos) return false;
  capture();
  if (!scanned_) scan();
  if (start_ != nullptr)
    va_copy(dst, start_->ap);
  else
    va_copy(dst, base_);
  // An argument that no verb names is taken as an int.
  for (int k = 1; k < n; k++) skip_arg(dst, types_[k]);
  return true;
}

void ArgContext::capture_list() {
  check_unread();
  va_copy(base_, f_->args);
  captured_ = true;
}

void ArgContext::check_unread() const {
#ifdef ZK_FMT_CHECK_ARGS
  assert(std::memcmp(&entry_, &f_->args, sizeof(va_list)) == 0 && "an argument was taken before the list was captured");
#endif
}

} // namespace zk::fmt::detail
