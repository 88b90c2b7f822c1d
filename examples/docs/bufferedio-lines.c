/* Reads standard input line by line with Brdline, the last line too. */
#include <bufferedio/biobuf.h>

int zkmain(int argc, char **argv)
{
	Biobuf in;
	char rest[Bsize];
	char *line;
	long n;

	(void)argc;
	(void)argv;
	Binit(&in, 0, O_RDONLY);
	for (;;) {
		line = Brdline(&in, '\n');
		if (line != 0) {
			/* No NUL: the length includes the newline. */
			print("line of %d: %.*s\n", Blinelen(&in) - 1, Blinelen(&in) - 1, line);
			continue;
		}
		if (Blinelen(&in) == 0)
			break; /* end of input */
		/* The end came before a newline (or the line is longer than the
		 * buffer): the bytes are still buffered, so take them. */
		n = Bread(&in, rest, Blinelen(&in));
		print("no newline, %ld: %.*s\n", n, (int)n, rest);
	}
	Bterm(&in);
	exits(0);
}
