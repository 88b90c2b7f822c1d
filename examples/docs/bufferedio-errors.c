/* Beof: the end of input or a failed read? Bflush tells them apart. */
#include <bufferedio/biobuf.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

static void count(int fd, char *name)
{
	Biobuf in;
	long n = 0;

	Binit(&in, fd, O_RDONLY);
	while (Bgetc(&in) != Beof)
		n++;
	/* At the end of input Bflush has nothing to drop and returns 0; after
	 * a failed read the stream is stopped and it returns Beof, with errno
	 * still holding the read's error. */
	if (Bflush(&in) == Beof)
		print("%s: read error after %ld bytes: %s\n", name, n, strerror(errno));
	else
		print("%s: %ld bytes, then the end of input\n", name, n);
	Bterm(&in);
}

int zkmain(int argc, char **argv)
{
	int fd;

	(void)argc;
	(void)argv;
	count(0, "standard input");
	fd = open("/", O_RDONLY); /* a directory: read fails */
	if (fd < 0)
		exits("open");
	count(fd, "/");
	close(fd);
	exits(0);
}
