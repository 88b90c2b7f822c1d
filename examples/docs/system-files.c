/* File status: dirfstat, and changing mode and times with the no-change pattern. */
#define _POSIX_C_SOURCE 200809L
#include <portlib/portlib.h>
#include <stdlib.h>
#include <unistd.h>

int zkmain(int argc, char **argv)
{
	char name[] = "/tmp/zk-example-XXXXXX";
	Dir *d, change;
	int fd;

	(void)argc;
	(void)argv;
	fd = mkstemp(name);
	if (fd < 0)
		exits("mkstemp");
	fprint(fd, "twelve bytes");

	nulldir(&change);          /* every field: leave as it is */
	change.mode = 0640;        /* ... except the permissions */
	change.mtime = 1000000000; /* ... and the times */
	if (dirfwstat(fd, &change) < 0)
		print("dirfwstat failed\n");

	d = dirfstat(fd);
	if (d == 0)
		exits("dirfstat");
	print("name is the descriptor: %d\n", atoi(d->name) == fd);
	print("length %lld, mode %o, directory %d\n", d->length, d->mode & 0777, (d->mode & 0x80000000) != 0);
	print("mtime %u, atime %u\n", d->mtime, d->atime);
	free(d); /* one block, texts included */

	nulldir(&change);
	change.mtime = 1500000000;
	dirwstat(name, &change);
	d = dirfstat(fd);
	if (d != 0)
		print("mtime now %u\n", d->mtime);
	free(d);

	close(fd);
	unlink(name);
	exits(0);
}
