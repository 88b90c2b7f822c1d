/* Brdstr: each line as a heap string of any length, the last one too. */
#include <bufferedio/biobuf.h>
#include <stdlib.h>

int zkmain(int argc, char **argv)
{
	Biobuf in;
	char *s;
	int n = 0;

	(void)argc;
	(void)argv;
	Binit(&in, 0, O_RDONLY);
	while ((s = Brdstr(&in, '\n', 1)) != 0) {
		print("%d: \"%s\" (%d runes)\n", ++n, s, utflen(s));
		free(s);
	}
	Bterm(&in);
	exits(0);
}
