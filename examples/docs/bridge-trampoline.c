/* Calling a trampoline as the runtime does: fill a frame, pass its address. */
#define _POSIX_C_SOURCE 200809L
#include <netdb.h>
#include <stdio.h>
#include <string.h>

/* The frame of the error-number form of getaddrinfo: parameters, result, errno. */
typedef struct {
	const char *p0;
	const char *p1;
	struct addrinfo *p2;
	struct addrinfo **p3;
	int r;
	void *e[2];
} GetaddrinfoFrame;

void _fci_95c01a7d02dd_C2func_getaddrinfo(void *frame);
void _fci_95c01a7d02dd_Cfunc_freeaddrinfo(void *frame);

int main(void)
{
	struct addrinfo hints, *res = 0;
	GetaddrinfoFrame f;
	struct addrinfo *free_frame[1];

	memset(&hints, 0, sizeof hints);
	hints.ai_family = AF_INET;
	hints.ai_flags = AI_NUMERICHOST;
	f.p0 = "127.0.0.1";
	f.p1 = 0;
	f.p2 = &hints;
	f.p3 = &res;
	f.e[1] = (void *)1; /* left alone by the trampoline */
	_fci_95c01a7d02dd_C2func_getaddrinfo(&f);
	printf("r %d, errno %d, second word %d, family %s\n", f.r, (int)(long)f.e[0], (int)(long)f.e[1],
	       res != 0 && res->ai_family == AF_INET ? "AF_INET" : "?");

	free_frame[0] = res;
	_fci_95c01a7d02dd_Cfunc_freeaddrinfo(free_frame);
	return 0;
}
