/* A C program with only zkmain, built against the installed library: it
   gets the library's main, which ends it with exits("main") (status 1). */
#include <portlib/portlib.h>

int zkmain(int argc, char **argv) {
  fprint(1, "zkmain %d %s\n", argc, argv[0] != 0 ? "argv" : "none");
  return 0;
}
