/* The bridge from the runtime's side: services through the hook table and a
 * C-convention call through crosscall2. */
#include <fci/bridge.h>
#include <stdio.h>
#include <stdlib.h>

/* Called through crosscall2, which does not realign the stack. */
__attribute__((force_align_arg_pointer)) static void add(uintptr a, uintptr b)
{
	printf("crosscall2: %u + %u = %u\n", (unsigned)a, (unsigned)b, (unsigned)(a + b));
}

int main(void)
{
	FciMallocFrame mf = {64, 0};
	FciFreeFrame ff;
	char *env[2] = {"ZK_EXAMPLE", "set by the bridge"};
	G g = {0, 0};
	int here;

	_fci_malloc(&mf);
	printf("allocated 64 bytes: %s\n", mf.ret != 0 ? "yes" : "no");
	ff.arg = mf.ret;
	_fci_free(&ff);

	libfci_setenv(env);
	printf("ZK_EXAMPLE=%s\n", getenv("ZK_EXAMPLE"));

	initfci(&g);
	printf("stack guard below this frame: %s; stackbase untouched: %s\n",
	       g.stackguard < (uintptr)&here ? "yes" : "no", g.stackbase == 0 ? "yes" : "no");

	crosscall2(add, 40, 2);
	return 0;
}
