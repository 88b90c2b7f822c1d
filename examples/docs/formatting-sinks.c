/* The four sinks: a descriptor, a heap string, a bounded buffer, the discard sink. */
#include <portlib/portlib.h>
#include <stdlib.h>

int zkmain(int argc, char **argv)
{
	Fmt f;
	char buf[64], small[8], line[16];
	char *s, *p, *e;
	int n;

	(void)argc;
	(void)argv;

	/* Descriptor sink over a buffer of ours: written out when full and at fmtfdflush. */
	fmtfdinit(&f, 1, buf, sizeof buf);
	fmtprint(&f, "descriptor: %d", 1);
	fmtprint(&f, "+%d\n", 2);
	n = fmtfdflush(&f);
	print("fmtfdflush gave %d\n", n);

	/* Heap string: grows as needed; fmtstrflush hands it over. */
	if (fmtstrinit(&f) < 0)
		exits("no memory");
	for (n = 1; n <= 3; n++)
		fmtprint(&f, "%d,", n * n);
	s = fmtstrflush(&f);
	print("string: %s\n", s);
	free(s);

	/* Bounded buffer: cut at a character boundary, always terminated. */
	n = snprint(small, sizeof small, "%s", "crème brûlée");
	print("snprint: %s (%d bytes)\n", small, n);
	e = line + sizeof line;
	p = seprint(line, e, "%d", 12);
	p = seprint(p, e, "/%d", 34);
	print("seprint: %s (%d bytes)\n", line, (int)(p - line));

	/* Discard sink: counts at most 32 runes, then fails. */
	fmtnullinit(&f);
	n = fmtprint(&f, "%s", "hello");
	print("discard: %d, nfmt %d\n", n, f.nfmt);
	n = fmtprint(&f, "%40s", "");
	print("discard: %d, nfmt %d\n", n, f.nfmt);
	exits(0);
}
