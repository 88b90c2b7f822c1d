// A program of zkmain alone that calls nothing of the library: its link
// still finds the library's main, and the exits that main calls.
#include <portlib/portlib.h>

int zkmain(int, char **) { return 0; }
