/* A program with only zkmain: the library supplies main. */
#include <portlib/portlib.h>

#include <string.h>

int zkmain(int argc, char **argv) {
  print("zkmain %d %s\n", argc, argc > 1 ? argv[1] : "-");
  if (argc > 1 && strcmp(argv[1], "clean") == 0) exits(0);
  if (argc > 1 && strcmp(argv[1], "fail") == 0) exits("fail");
  return 0; /* ignored: main ends with exits("main") */
}
