/* A C program that selects processors through the installed machine library. */
#include <machine/machine.h>
#include <stdio.h>

int main(void) {
  if (machbyname("arm") != 1 || mach != &marm || machbyname("mips") != 0 || mach != &marm) return 1;
  machbytype(FAMD64);
  printf("%s %d\n", machines[0].name, asstype == AAMD64);
  return 0;
}
