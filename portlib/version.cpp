// The library's own version, compiled in from the build's version header.
#include <portlib/version.h>

const char *zkversion(void) { return ZK_VERSION; }
