/* The second file of the example: measurements of a shape. */
#include <util.h>

#define SIDES(s) (s)->w, (s)->h
#define TWICE(x) (2 * (x))

static int sum(int a, int b) { return a + b; }

int area(const struct shape *s) { return s->w * s->h; }

int perimeter(const struct shape *s) { return TWICE(sum(SIDES(s))); }
