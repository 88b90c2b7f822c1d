/* Splitting text into fields, and reading a record of fixed size. */
#include <portlib/portlib.h>

int zkmain(int argc, char **argv)
{
	char csv[] = "a,b,,c";
	char words[] = "  one  two   three ";
	char rest[] = "key value with spaces";
	char *f[8];
	char rec[6];
	long n;
	int i, nf;

	(void)argc;
	(void)argv;
	nf = getfields(csv, f, 8, 0, ",");
	for (i = 0; i < nf; i++)
		print("[%s]", f[i]);
	print(" %d fields\n", nf);

	nf = getfields(words, f, 8, 1, " \t");
	for (i = 0; i < nf; i++)
		print("[%s]", f[i]);
	print(" %d fields\n", nf);

	nf = getfields(rest, f, 2, 1, " ");
	print("[%s][%s] %d fields\n", f[0], f[1], nf);

	/* readn waits for the whole record, however the input arrives. */
	while ((n = readn(0, rec, sizeof rec)) > 0)
		print("record of %ld: %.*s\n", n, (int)n, rec);
	print("readn at the end: %ld\n", n);
	exits(0);
}
