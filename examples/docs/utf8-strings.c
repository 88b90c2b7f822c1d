/* Counting, finding, copying and decoding UTF-8 text. */
#include <portlib/portlib.h>
#include <string.h>

int zkmain(int argc, char **argv)
{
	const char *s = "naïve café ☺";
	char buf[8], enc[UTFmax];
	const char *p;
	Rune r;
	int n;

	(void)argc;
	(void)argv;
	print("%d bytes, %d runes\n", (int)strlen(s), utflen(s));
	/* Byte 3 falls inside the two-byte ï, so only n and a are whole: 2 runes. */
	print("runes in the first 3 bytes: %d\n", utfnlen(s, 3));

	p = utfrune(s, 0x263A);
	print("☺ at byte %d\n", (int)(p - s));
	p = utfutf(s, "café");
	print("café at byte %d\n", (int)(p - s));

	/* The text needs 9 bytes and a NUL; ☺ does not fit whole and is left out, so 6 bytes are
	   copied. */
	utfecpy(buf, buf + sizeof buf, "café ☺");
	print("utfecpy into 8 bytes: \"%s\"\n", buf);

	for (p = s + 6; *p; p += n) {
		n = chartorune(&r, p);
		print("U+%04X:%d ", r, n);
	}
	print("\n");

	r = 0x20AC;
	n = runetochar(enc, &r);
	/* enc holds no NUL, so its bytes are printed singly; the uchar casts keep 0xe2 from being
	   sign-extended. */
	print("€ is %d bytes: %02x %02x %02x; runelen %d\n", n, (uchar)enc[0], (uchar)enc[1], (uchar)enc[2],
	      runelen(r));
	print("fullrune of 2 of them: %d; of 3: %d\n", fullrune(enc, 2), fullrune(enc, 3));

	n = chartorune(&r, "\xff!");
	print("invalid byte: U+%04X, %d byte\n", r, n);
	exits(0);
}
