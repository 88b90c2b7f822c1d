// Locale texts of a Fmt record (fmtlocaleinit) and the digit-grouping
// decision behind the apostrophe flag (__needsep).
#include "fmt-engine.h"

#include <portlib/fmt.h>

// The record never writes through the pointers: the defaults stay constant.
extern "C" void fmtlocaleinit(Fmt *f, char *decimal, char *thousands, char *grouping) {
  zk::fmt::detail::locale_init(f, decimal, thousands, grouping);
}

extern "C" int __needsep(int *ndig, char **grouping) {
  return zk::fmt::detail::needsep(ndig, grouping);
}
