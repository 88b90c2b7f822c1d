/* A C program built against the installed headers and libraries. */
#include <portlib/portlib.h>
#include <portlib/version.h>
#include <sys/types.h> /* after ours: must not clash with ulong */

#include <stdio.h>
#include <string.h>

int main(void) {
  Rune r;
  char buf[UTFmax + 1] = {0};
  char text[32];
  int n = chartorune(&r, "\xe2\x98\xba");
  int m = runetochar(buf, &r);
  if (n != 3 || m != 3 || r != 0x263A || sizeof(ulong) != 4 || sizeof(vlong) != 8) return 1;
  if (snprint(text, sizeof text, "%'d|%5.2f|%C", 1234567, 2.5, (int)r) != 19 ||
      strcmp(text, "1,234,567| 2.50|\xe2\x98\xba") != 0)
    return 2;
  /* The library it runs with is the one its headers belong to. */
  if (strcmp(zkversion(), ZK_VERSION) != 0) return 3;
  print("ok %u %s %s\n", (unsigned)r, buf[0] == (char)0xe2 ? "utf8" : "bad", text);
  return 0;
}
