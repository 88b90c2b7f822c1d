/* print writes at once; stdio keeps its own buffer: flush it before print. */
#include <portlib/portlib.h>
#include <stdio.h>

int zkmain(int argc, char **argv)
{
	(void)argc;
	(void)argv;
	printf("1: from printf\n");
	fflush(stdout);
	print("2: from print\n");
	printf("3: from printf\n");
	fflush(stdout);
	exits(0);
}
