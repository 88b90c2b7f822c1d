// Locale texts of a Fmt record (fmtlocaleinit) and the digit-grouping
// decision behind the apostrophe flag (__needsep).
#include <portlib/fmt.h>

namespace {
constexpr char kDecimal[] = ".";
constexpr char kThousands[] = ",";
constexpr char kGrouping[] = "\3"; // groups of three; the last size repeats
} // namespace

// The record never writes through these pointers: the defaults stay constant.
extern "C" void fmtlocaleinit(Fmt *f, char *decimal, char *thousands, char *grouping) {
  f->decimal = decimal && *decimal ? decimal : const_cast<char *>(kDecimal);
  f->thousands = thousands ? thousands : const_cast<char *>(kThousands);
  f->grouping = grouping ? grouping : const_cast<char *>(kGrouping);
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
