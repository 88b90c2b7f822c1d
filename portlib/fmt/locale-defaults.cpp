// Locale texts of a Fmt record (fmtlocaleinit) and the digit-grouping
// decision behind the apostrophe flag (__needsep).
#include "fmt-engine.h"

#include <portlib/fmt.h>

// The record never writes through the pointers: the defaults stay constant.
extern "C" void fmtlocaleinit(Fmt *f, char *decimal, char *thousands, char *grouping) {
  zk::fmt::detail::locale_init(f, decimal, thousands, grouping);
}

extern "C" int __needsep(int *ndig, char **grouping) {
  ++*ndig;
  unsigned g = static_cast<unsigned char>(**grouping);
  if (g == 0 || g == 127 || g == 255) return 0;
  if (*ndig <= static_cast<int>(g)) return 0;
  // The group is full: the digit being placed opens the next one.
  if ((*grouping)[1] != 0) ++*grouping;
  *ndig = 1;
  return 1;
}
