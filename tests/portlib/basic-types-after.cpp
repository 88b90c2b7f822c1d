// Our header first, then the C library's types (C++).
#include <portlib/portlib.h>

#include <stdlib.h>
#include <sys/types.h>

static_assert(sizeof(ulong) == 4);

int zk_basic_types_after_ours_cpp() {
  return sizeof(ulong) * 100 + sizeof(vlong) * 10 + sizeof(Rune);
}
