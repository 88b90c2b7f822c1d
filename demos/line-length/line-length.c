/*
 * Line-length reader: reads one line of standard input into a 16-byte buffer
 * and reports how many characters it holds.
 *
 * The buffer holds at most 15 characters and the terminating zero. A longer
 * line is cut: its first 15 characters are kept, the rest of it, up to and
 * including the newline, is read and discarded, and the report says 15. The
 * count stops at the first zero byte, so a line with a zero byte in it counts
 * only the characters before that byte.
 */
#include <stdio.h>
#include <string.h>

static int func(void) {
  char buffer[16];
  memset(buffer, 0, sizeof buffer);

  size_t n = 0;
  int c;
  while ((c = getchar()) != EOF && c != '\n') {
    if (n < sizeof buffer - 1) buffer[n++] = (char)c;
  }

  printf("The user inputted a line of %d characters\n", (int)strlen(buffer));
  return 0;
}

int main(void) {
  func();
  return 0;
}
