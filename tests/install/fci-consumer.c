/* A C program that links the installed bridge (386 Linux only): its hooks
   are set before any code runs. */
#include <fci/bridge.h>
#include <stdio.h>

int main(void) {
  printf("bridge %d\n", _fci_malloc != 0 && _fci_free != 0);
  return 0;
}
