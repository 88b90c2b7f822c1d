/* Helpers of the example, found along the include list through the <> form. */
#ifndef UTIL_H
#define UTIL_H

int printf(const char *fmt, ...);

#define SQUARE(x) ((x) * (x))
#define MAX(a, b) ((a) > (b) ? (a) : (b))
#define SHOW(fmt, ...) printf("%-10s " fmt "\n", __VA_ARGS__)

struct shape {
  const char *name;
  int w, h;
};

int area(const struct shape *s);
int perimeter(const struct shape *s);

#endif
