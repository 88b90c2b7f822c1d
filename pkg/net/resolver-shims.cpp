// Trampolines of the network package: the resolver called from packed frames.
#include "trampoline.h"

#include <netdb.h>
#include <stdlib.h>

using zk::fci::detail::call;
using zk::fci::detail::call_errno;
using zk::fci::detail::ErrnoFrame;
using zk::fci::detail::frame_is;
using zk::fci::detail::PlainFrame;

extern "C" {
// Four pointers come in and the int result goes into the word after them; errno isn't reported.
void _fci_95c01a7d02dd_Cfunc_getaddrinfo(void *v) {
  call<getaddrinfo>(v);
}
void _fci_95c01a7d02dd_Cfunc_gai_strerror(void *v) {
  call<gai_strerror>(v);
}
// A void result gets no field, so the frame is the argument alone.
void _fci_95c01a7d02dd_Cfunc_freeaddrinfo(void *v) {
  call<freeaddrinfo>(v);
}
void _fci_95c01a7d02dd_Cfunc_free(void *v) {
  call<free>(v);
}
// Also stores errno, which explains the failure when the result is EAI_SYSTEM.
void _fci_95c01a7d02dd_C2func_getaddrinfo(void *v) {
  call_errno<getaddrinfo>(v);
}
}

// These sizes hold for 4-byte words: four parameters, then the result at 16.
static_assert(frame_is<PlainFrame<getaddrinfo>>(20, {0, 4, 8, 12, 16}));
static_assert(frame_is<PlainFrame<gai_strerror>>(8, {0, 4}));
static_assert(frame_is<PlainFrame<freeaddrinfo>>(4, {0}));
static_assert(frame_is<PlainFrame<free>>(4, {0}));
// The two error words start at 20, giving 20 + 8 = 28.
static_assert(frame_is<ErrnoFrame<getaddrinfo>>(28, {0, 4, 8, 12, 16, 20}));
