// The environment service and its hook.
#include <fci/bridge.h>

#include <stdlib.h>

namespace {

// frame[0] is the name, frame[1] the value; a refused name leaves the
// environment as it was, and nobody is told.
void xlibfci_setenv(char **frame) {
  (void)setenv(frame[0], frame[1], 1);
}

} // namespace

// The hook lives beside its service so that the service keeps internal linkage.
void (*libfci_setenv)(char **) = xlibfci_setenv;
