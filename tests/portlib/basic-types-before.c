/* The C library's types first, then our header (C, GNU mode). */
#define _GNU_SOURCE 1
#include <stdlib.h>
#include <sys/types.h>

#include <portlib/portlib.h>

_Static_assert(sizeof(ulong) == 4, "ulong is 32 bits");

int zk_basic_types_before_ours_c(void) {
  return (int)(sizeof(ulong) * 100 + sizeof(vlong) * 10 + sizeof(Rune));
}
