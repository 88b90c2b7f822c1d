/* A custom verb: %P prints a point passed by pointer, padded to the width. */
#include <portlib/portlib.h>
#include <stdlib.h>

typedef struct Point {
	int x;
	int y;
} Point;

/* Formats the point into a local buffer, then lets %*s pad it. */
static int pointfmt(Fmt *f)
{
	Point *p = va_arg(f->args, Point *);
	char buf[32];
	int width = (f->flags & FmtWidth) ? f->width : 0;

	snprint(buf, sizeof buf, "(%d,%d)", p->x, p->y);
	if (f->flags & FmtLeft)
		width = -width;
	return fmtprint(f, "%*s", width, buf);
}

/* Writes the runes one by one: the width is ignored. */
static int rawpointfmt(Fmt *f)
{
	Point *p = va_arg(f->args, Point *);
	char buf[32];
	char *s;

	snprint(buf, sizeof buf, "(%d,%d)", p->x, p->y);
	for (s = buf; *s; s++)
		if (fmtrune(f, *s) < 0)
			return -1;
	return 0;
}

int zkmain(int argc, char **argv)
{
	Point p = {3, -4};
	char *s;

	(void)argc;
	(void)argv;
	if (fmtinstall('P', pointfmt) < 0 || fmtinstall('R', rawpointfmt) < 0) {
		fprint(2, "cannot install the point verbs\n");
		exits("fmtinstall");
	}
	print("[%P] [%10P] [%-10P]\n", &p, &p, &p);
	print("[%R] [%10R]\n", &p, &p);
	s = smprint("%2$P is %1$s", "a point", &p);
	print("%s\n", s);
	free(s);
	exits(0);
}
