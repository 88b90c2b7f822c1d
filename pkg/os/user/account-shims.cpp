// Trampolines of the user package: account lookup, page size and heap blocks
// called from packed frames.
#include "trampoline.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

using zk::fci::detail::call;
using zk::fci::detail::frame_is;
using zk::fci::detail::PlainFrame;

namespace {

// getpwuid_r with the user id as the runtime holds it, a plain int.
int mygetpwuid_r(int uid, struct passwd *pwd, char *buf, size_t buflen, struct passwd **result) {
  return getpwuid_r(static_cast<uid_t>(uid), pwd, buf, buflen, result);
}

} // namespace

extern "C" {
void _fci_eb937124868a_Cfunc_sysconf(void *v) {
  call<sysconf>(v);
}
void _fci_eb937124868a_Cfunc_mygetpwuid_r(void *v) {
  call<mygetpwuid_r>(v);
}
void _fci_eb937124868a_Cfunc_malloc(void *v) {
  call<malloc>(v);
}
void _fci_eb937124868a_Cfunc_getpwnam_r(void *v) {
  call<getpwnam_r>(v);
}
void _fci_eb937124868a_Cfunc_free(void *v) {
  call<free>(v);
}
}

static_assert(frame_is<PlainFrame<sysconf>>(8, {0, 4}));
static_assert(frame_is<PlainFrame<mygetpwuid_r>>(24, {0, 4, 8, 12, 16, 20}));
static_assert(frame_is<PlainFrame<malloc>>(8, {0, 4}));
static_assert(frame_is<PlainFrame<getpwnam_r>>(24, {0, 4, 8, 12, 16, 20}));
static_assert(frame_is<PlainFrame<free>>(4, {0}));
