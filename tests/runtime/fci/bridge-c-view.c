/* The bridge's records as a C compiler lays them out: the header is plain C
 * and the layouts shared with the runtime hold there too. */
#include <fci/bridge.h>

#include <stddef.h>

_Static_assert(sizeof(uintptr) == 4, "uintptr is one word");
_Static_assert(offsetof(G, stackguard) == 0 && offsetof(G, stackbase) == 4 && sizeof(G) == 8, "G");
_Static_assert(offsetof(ThreadStart, m) == 0 && offsetof(ThreadStart, g) == 4 &&
                   offsetof(ThreadStart, fn) == 8 && sizeof(ThreadStart) == 12,
               "ThreadStart");
_Static_assert(offsetof(FciMallocFrame, n) == 0 && offsetof(FciMallocFrame, ret) == 8 &&
                   sizeof(FciMallocFrame) == 12,
               "allocation frame");
_Static_assert(offsetof(FciFreeFrame, arg) == 0 && sizeof(FciFreeFrame) == 4, "release frame");
