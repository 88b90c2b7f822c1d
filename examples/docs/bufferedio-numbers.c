/* Bgetd in a loop: numbers between blanks and newlines, up to the end of input. */
#include <bufferedio/biobuf.h>

static int separator(int c)
{
	return c == ' ' || c == '\t' || c == '\n';
}

int zkmain(int argc, char **argv)
{
	Biobuf in;
	double d, sum = 0;
	int c, n = 0;

	(void)argc;
	(void)argv;
	Binit(&in, 0, O_RDONLY);
	for (;;) {
		/* Bgetd skips blanks and tabs, not newlines: skip them all here,
		 * and stop at the end of input. */
		while (separator(c = Bgetc(&in)))
			;
		if (c == Beof)
			break;
		Bungetc(&in);
		if (Bgetd(&in, &d) != 1)
			break;
		/* A number ends at a separator or at the end of input; any other
		 * character means the word was not a number: drop the rest of it. */
		c = Bgetc(&in);
		if (separator(c) || c == Beof) {
			print("%g\n", d);
			sum += d;
			n++;
		} else {
			print("not a number, at '%c'\n", c);
			while (!separator(c) && c != Beof)
				c = Bgetc(&in);
		}
		if (c == Beof)
			break;
	}
	print("%d numbers, sum %g\n", n, sum);
	Bterm(&in);
	exits(0);
}
