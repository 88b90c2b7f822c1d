/* Our header first, then the C library's types (C). */
#include <portlib/portlib.h>

#include <stdlib.h>
#include <sys/types.h>

_Static_assert(sizeof(ulong) == 4, "ulong is 32 bits");

int zk_basic_types_after_ours_c(void) {
  return (int)(sizeof(ulong) * 100 + sizeof(vlong) * 10 + sizeof(Rune));
}
