// Allocation wrappers for tests linked with -Wl,--wrap=malloc,--wrap=realloc,
// --wrap=free: while armed they record resize requests, fail a chosen call
// and keep the set of blocks still live. Include in one file of a program.
#pragma once

#include <cstddef>
#include <vector>

namespace zk::test::alloc {

inline bool armed = false;
inline int fail_malloc = -1;  // index of the armed malloc call that fails
inline int fail_realloc = -1; // index of the armed realloc call that fails
inline int mallocs = 0;
inline int reallocs = 0;
inline std::size_t realloc_sizes[64];
inline void *live[64];
inline int nlive = 0;

// Starts recording; calls are counted from 0.
inline void arm(int fail_malloc_at = -1, int fail_realloc_at = -1) {
  fail_malloc = fail_malloc_at;
  fail_realloc = fail_realloc_at;
  mallocs = reallocs = nlive = 0;
  armed = true;
}
inline void disarm() {
  armed = false;
}
inline std::vector<std::size_t> resizes() {
  return {realloc_sizes, realloc_sizes + reallocs};
}

inline void track(void *p) {
  if (p != nullptr && nlive < 64) live[nlive++] = p;
}
inline void untrack(void *p) {
  for (int i = 0; i < nlive; i++)
    if (live[i] == p) {
      live[i] = live[--nlive];
      return;
    }
}

} // namespace zk::test::alloc

extern "C" void *__real_malloc(std::size_t n);
extern "C" void *__real_realloc(void *p, std::size_t n);
extern "C" void __real_free(void *p);

extern "C" void *__wrap_malloc(std::size_t n) {
  namespace a = zk::test::alloc;
  if (!a::armed) return __real_malloc(n);
  if (a::mallocs++ == a::fail_malloc) return nullptr;
  void *p = __real_malloc(n);
  a::track(p);
  return p;
}

extern "C" void *__wrap_realloc(void *old, std::size_t n) {
  namespace a = zk::test::alloc;
  if (!a::armed) return __real_realloc(old, n);
  int i = a::reallocs++;
  if (i < 64) a::realloc_sizes[i] = n;
  if (i == a::fail_realloc) return nullptr;
  void *p = __real_realloc(old, n);
  if (p != nullptr) {
    a::untrack(old);
    a::track(p);
  }
  return p;
}

extern "C" void __wrap_free(void *p) {
  if (zk::test::alloc::armed) zk::test::alloc::untrack(p);
  __real_free(p);
}
