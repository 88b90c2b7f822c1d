/* A C program built against the installed headers and libraries. */
#include <portlib/portlib.h>
#include <sys/types.h> /* after ours: must not clash with ulong */

#include <stdio.h>

int main(void) {
  Rune r;
  char buf[UTFmax + 1] = {0};
  int n = chartorune(&r, "\xe2\x98\xba");
  int m = runetochar(buf, &r);
  if (n != 3 || m != 3 || r != 0x263A || sizeof(ulong) != 4 || sizeof(vlong) != 8) return 1;
  printf("ok %u %s\n", (unsigned)r, buf[0] == (char)0xe2 ? "utf8" : "bad");
  return 0;
}
