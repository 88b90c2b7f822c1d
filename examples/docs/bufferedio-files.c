/* Writing a file, reading it back, seeking, and a reader beside a writer. */
#define _POSIX_C_SOURCE 200809L
#include <bufferedio/biobuf.h>
#include <stdlib.h>
#include <unistd.h>

int zkmain(int argc, char **argv)
{
	char name[] = "/tmp/zk-example-XXXXXX";
	Biobuf *w, *r;
	char *line;
	double d;
	vlong at;
	int fd, c;

	(void)argc;
	(void)argv;
	fd = mkstemp(name);
	if (fd < 0)
		exits("mkstemp");
	close(fd);

	w = Bopen(name, O_WRONLY);
	if (w == 0)
		exits("Bopen");
	Bprint(w, "%d apples\n", 12);
	Bputc(w, 'x');
	Bwrite(w, "yz\n", 3);
	print("written %lld, buffered %d\n", Boffset(w), Bbuffered(w));
	Bflush(w); /* now a reader sees the bytes */

	r = Bopen(name, O_RDONLY);
	if (r == 0)
		exits("Bopen");
	if (Bgetd(r, &d) == 1) {
		c = Bgetc(r);
		print("number %g, then '%c'\n", d, c);
	}
	/* Bgetd took 12 and Bgetc the blank after it, so this yields the 7 bytes of "apples" and its
	   newline, leaving offset 10. The line has no NUL, hence Blinelen. */
	line = Brdline(r, '\n');
	print("rest of the line: %.*s", Blinelen(r), line);
	at = Boffset(r);
	c = Bgetc(r);
	print("at %lld: '%c'\n", at, c);
	Bungetc(r);
	print("pushed back: '%c'\n", Bgetc(r));

	Bseek(r, 3, 0);
	print("after Bseek(3, 0): '%c'\n", Bgetc(r));
	Bseek(r, -2, 2);
	print("after Bseek(-2, 2): '%c'\n", Bgetc(r));
	Bgetc(r); /* the newline */
	c = Bgetc(r);
	print("end of input: %d, again: %d\n", c, Bgetc(r));

	/* The end of input met above is not final: bytes the writer flushes later can still be read. */
	Bprint(w, "more\n");
	Bflush(w);
	line = Brdline(r, '\n');
	print("new line: %.*s", Blinelen(r), line);

	Bterm(r);
	/* Bterm writes out what is still buffered, so its result is the last chance to learn of a
	   failed write. */
	if (Bterm(w) == Beof)
		print("output was lost\n");
	unlink(name);
	exits(0);
}
