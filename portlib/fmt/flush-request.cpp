// __fmtflush: the writers' slow path, which accounts the cursor and asks the
// sink's callback for room; and the writers' slow path for text.
#include "fmt-writer.h"

extern "C" void *__fmtflush(Fmt *f, void *t, int n) {
  std::ptrdiff_t bytes = static_cast<char *>(t) - static_cast<char *>(f->to);
  bool counted = zk::fmt::detail::add_count(f, f->runes ? bytes / static_cast<std::ptrdiff_t>(sizeof(Rune)) : bytes);
  f->to = t;
  if (!counted) return nullptr;
  if (f->flush == nullptr || f->flush(f) == 0) return nullptr;
  if (static_cast<char *>(f->stop) - static_cast<char *>(f->to) < n) return nullptr;
  return f->to;
}

// Text that does not fit a byte sink's window: cut at sequence boundaries
// and flushed a window at a time, out of the drivers' loops.
bool zk::fmt::detail::put_utf8_through(Fmt *f, const char *s, std::size_t n) {
  Writer<char> w(f);
  return w.put_utf8_cut(s, n) && w.sync();
}
