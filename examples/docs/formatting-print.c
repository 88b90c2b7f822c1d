/* The common conversions, as a C programmer knows them, and what zk adds. */
#include <portlib/portlib.h>

int zkmain(int argc, char **argv)
{
	(void)argc;
	(void)argv;
	print("[%d] [%5d] [%-5d] [%05d] [%+d]\n", -42, 42, 42, 42, 42);
	print("[%x] [%#X] [%o] [%b] [%#b]\n", 255, 255, 8, 5, 5);
	print("[%lld] [%'d] [%'x]\n", -9000000000LL, 1234567, 0x12345678);
	print("[%.2f] [%e] [%g] [%'.1f]\n", 3.14159, 1234.5, 0.0001, 9876543.21);
	print("[%s] [%6s] [%-6s] [%.2s]\n", "héllo", "né", "né", "été");
	/* %S is given no length, so the rune array needs its closing 0. */
	print("[%c] [%C] [%S]\n", 'A', 0x263A, (Rune[]){0x3B1, 0x3B2, 0});
	print("[%*d] [%-*d] [%p] [%p]\n", 4, 7, 4, 7, (void *)0x1f, (void *)0);
	/* Arguments are picked by position: "hello world", then value 7 from argument 3 with width 4
	   from argument 4, giving 0007. */
	print("[%2$s %1$s] [%3$0*4$d]\n", "world", "hello", 7, 4);
	print("[%s] [%a] [%Lf] [%n]\n", (char *)0);
	exits(0);
}
