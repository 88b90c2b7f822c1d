/*
 * Example program for zkcpp. It includes no system header: what it calls
 * from the C library is declared in util.h.
 */
#include "config.h"
#include <util.h>

#pragma lib "libc.a"

#ifdef VERBOSE
#ifndef LEVEL
#define LEVEL 2
#else
#define LEVEL 0 /* not taken: LEVEL is not defined here */
#endif
#else
#define LEVEL 1
#endif

#define CM(n) (n * SCALE)  /* SCALE comes from the command line */

static struct shape shapes[NSHAPES] = {
    {"square", CM(2), CM(2)},
    {"strip", CM(1), CM(5)},
    {"slab", CM(4), CM(3)},
};

int main(void) {
  int i, biggest = 0;
  SHOW("%s", "note", "MAX(a, b) and SQUARE(x) stay as written in strings");
  for (i = 0; i < NSHAPES; i++) {
    SHOW("%d x %d: area %d, perimeter %d", shapes[i].name, shapes[i].w, shapes[i].h,
         area(&shapes[i]), perimeter(&shapes[i]));
    biggest = MAX(biggest, area(&shapes[i]));
  }
#line 1000 "main-report.c"
  SHOW("largest area %d, its square %d", "report", biggest, SQUARE(biggest));
  SHOW("level %d, scale %d", "config", LEVEL, SCALE);
  return 0;
}
