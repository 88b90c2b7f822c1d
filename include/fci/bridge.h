/* Foreign-call bridge between the managed runtime and C code on 386 Linux. */
#ifndef ZK_FCI_BRIDGE_H
#define ZK_FCI_BRIDGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
/* What the shared object exports: the library is built with hidden visibility. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* An address as the managed runtime holds it: one 32-bit word. */
typedef uint32_t uintptr;

/*
 * The head of the runtime's record of one execution context: the bounds of
 * the stack it runs on (stacks grow down). The runtime's record begins with
 * these two words; the bridge never touches anything behind them.
 */
typedef struct G G;
struct G {
  uintptr stackguard; /* 4096 bytes above the low end of the stack; the stack size while a thread starts */
  uintptr stackbase;  /* high end of the stack */
};

/* A request to start one thread that runs fn on g's stack. */
typedef struct ThreadStart ThreadStart;
struct ThreadStart {
  uintptr m;        /* the runtime's thread record, passed on untouched */
  G *g;             /* the context the thread starts with */
  void (*fn)(void); /* what the thread runs */
};

/* Frame of the allocation service: ret = malloc(n), or null. */
typedef struct FciMallocFrame FciMallocFrame;
struct FciMallocFrame {
  int64_t n;
  void *ret;
};

/* Frame of the release service: free(arg). */
typedef struct FciFreeFrame FciFreeFrame;
struct FciFreeFrame {
  void *arg;
};

/*
 * The hook table: the runtime reaches the bridge's services only through
 * these, each set when the program is linked. libfci_setenv takes two
 * pointers, the variable's name and its new value, both zero-terminated.
 */
extern void (*initfci)(G *g);
extern void (*_fci_malloc)(void *frame);
extern void (*_fci_free)(void *frame);
extern void (*libfci_thread_start)(ThreadStart *ts);
extern void (*libfci_setenv)(char **frame);

/*
 * Starts a thread with every signal blocked that runs ts->fn; ts came from
 * malloc and belongs to the callee. Returns once the thread exists.
 */
void libfci_sys_thread_start(ThreadStart *ts);

/* Calls fn, keeping ebx, esi, edi and ebp for the caller whatever fn does with them. */
void crosscall_386(void (*fn)(void));

/* Calls fn(a1, a2), keeping ebx, esi, edi and ebp for the caller. */
void crosscall2(void (*fn)(uintptr, uintptr), uintptr a1, uintptr a2);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif
