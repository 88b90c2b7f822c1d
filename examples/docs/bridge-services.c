/* The bridge from the runtime's side: services through the hook table, a C
 * call through crosscall2, and a thread started with libfci_thread_start. */
#define _POSIX_C_SOURCE 200809L
#include <fci/bridge.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

/* The runtime's two words, g then m, just below the thread pointer. As a
 * common symbol the linker lays them out after all other thread-local data,
 * the C++ runtime's included, so at the top of the TLS block. */
__attribute__((common, aligned(8))) _Thread_local uintptr runtime_words[2];

static G g;
static int done[2]; /* a pipe: the started thread reports through it */
static uintptr seen_g, seen_m;
static long stack_size;

/* Called through crosscall2, which does not realign the stack. */
__attribute__((force_align_arg_pointer)) static void add(uintptr a, uintptr b)
{
	printf("crosscall2: %u + %u = %u\n", (unsigned)a, (unsigned)b, (unsigned)(a + b));
}

/* Runs on the new thread, entered the same way. */
__attribute__((force_align_arg_pointer)) static void thread_main(void)
{
	seen_g = runtime_words[0];
	seen_m = runtime_words[1];
	stack_size = (long)(g.stackbase - g.stackguard) + 4096;
	if (write(done[1], "x", 1) != 1)
		abort();
}

int main(void)
{
	FciMallocFrame mf = {64, 0};
	FciFreeFrame ff;
	char *env[2] = {"ZK_EXAMPLE", "set by the bridge"};
	G own = {0, 0};
	ThreadStart ts;
	pthread_attr_t attr;
	size_t size;
	char c;

	_fci_malloc(&mf);
	printf("allocated 64 bytes: %s\n", mf.ret != 0 ? "yes" : "no");
	ff.arg = mf.ret;
	_fci_free(&ff);

	libfci_setenv(env);
	printf("ZK_EXAMPLE=%s\n", getenv("ZK_EXAMPLE"));

	initfci(&own);
	printf("stack guard below this frame: %s; stackbase untouched: %s\n",
	       own.stackguard < (uintptr)&own ? "yes" : "no", own.stackbase == 0 ? "yes" : "no");

	crosscall2(add, 40, 2);

	if (pipe(done) != 0)
		return 1;
	ts.m = 7;
	ts.g = &g;
	ts.fn = thread_main;
	libfci_thread_start(&ts); /* ts may go as soon as this returns */
	if (read(done[0], &c, 1) != 1)
		return 1;
	pthread_attr_init(&attr);
	pthread_attr_getstacksize(&attr, &size);
	pthread_attr_destroy(&attr);
	printf("the thread found its g: %s, m %u; its stack: the default size: %s\n",
	       seen_g == (uintptr)&g ? "yes" : "no", (unsigned)seen_m, stack_size == (long)size ? "yes" : "no");
	return 0;
}
