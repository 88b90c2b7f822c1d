// getfields: splits a UTF-8 string in place at separator runes.
#include <portlib/portlib.h>

extern "C" int getfields(char *str, char **args, int max, int mflag, const char *set) {
  if (max <= 0) return 0;
  args[0] = str;
  int narg = mflag == 0 ? 1 : 0;
  bool intok = false;
  for (;;) {
    Rune r;
    int nr = chartorune(&r, str);
    if (r == 0) return narg;
    if (utfrune(set, r) != nullptr) {
      // Once max fields exist the rest, separators included, is the last one.
      if (narg >= max) return narg;
      *str = 0;
      intok = false;
      args[narg] = str + nr;
      if (mflag == 0) narg++;
    } else {
      if (mflag != 0 && !intok) narg++;
      intok = true;
    }
    str += nr;
  }
}
