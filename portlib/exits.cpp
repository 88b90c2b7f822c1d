// Process exit: exits turns an exit message into a status, exitcode maps a
// non-empty message to a failure status.
#include <portlib/portlib.h>

#include <cstdlib>

// Every non-empty message is a failure; 1 is the status Unix programs
// conventionally use for "failed", and no message is given its own code.
extern "C" int exitcode(const char *) {
  return 1;
}

extern "C" void exits(const char *s) {
  if (s == nullptr || *s == 0) std::exit(0);
  std::exit(exitcode(s));
}
