/* Numbers the lines of its input and gives each one's length in characters. */
#include <bufferedio/biobuf.h>
#include <stdlib.h>

/* %L: a string, then its length in characters (UTF-8 runes, not bytes). */
static int linefmt(Fmt *f) {
  char *s = va_arg(f->args, char *);
  return fmtprint(f, "%s (%d)", s, utflen(s));
}

int main(void) {
  Biobuf in;
  char *line, *text;
  int n = 0;

  fmtinstall('L', linefmt);
  Binit(&in, 0, O_RDONLY);
  while ((line = Brdstr(&in, '\n', 1)) != NULL) {
    text = smprint("%3d %L", ++n, line); /* a heap string: free it */
    print("%s\n", text);
    free(text);
    free(line);
  }
  return 0;
}
