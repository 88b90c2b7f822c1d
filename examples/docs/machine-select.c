/* The processor table, and selecting a processor by name or by file type. */
#include <machine/machine.h>
#include <stdio.h>

int main(void)
{
	Machtab *t;
	int found;

	/* The table ends at an entry whose name is null, so no count is needed. */
	for (t = machines; t->name != 0; t++)
		printf("%-6s type %2d/%2d asstype %2d\n", t->name, t->type, t->boottype, t->asstype);

	if (!machbyname("arm"))
		return 1;
	printf("arm: %d-byte addresses, registers saved in %d bytes, link register %s\n", mach->szaddr,
	       mach->regsize, mach->link);
	printf("breakpoint %d bytes, first %02x; swal(0x01020304) = %08x\n", machdata->bpsize,
	       machdata->bpinst[0], (unsigned)machdata->swal(0x01020304));

	/* Selecting by file type sets asstype but leaves mach alone, so the two can describe different
	   processors. */
	machbytype(FAMD64);
	printf("after machbytype(FAMD64): asstype %d, mach still %s\n", asstype, mach->name);

	/* This name differs from the earlier one only in case; a failed lookup leaves the previous
	   selection in force. */
	found = machbyname("ARM");
	printf("machbyname(\"ARM\") = %d, mach still %s\n", found, mach->name);
	machbyname(0);
	printf("default: %s, asstype %d\n", mach->name, asstype);
	return 0;
}
