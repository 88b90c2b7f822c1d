/* Call adapters between C code and the managed runtime on 386: the runtime's
 * functions keep none of the registers that C callers expect to survive a
 * call, so these save ebp, ebx, esi and edi around the call. They neither
 * realign the stack nor touch anything else. */

	.text

/* void crosscall_386(void (*fn)(void)) */
	.globl	crosscall_386
	.type	crosscall_386, @function
	.p2align 4
crosscall_386:
	.cfi_startproc
	pushl	%ebp
	.cfi_adjust_cfa_offset 4
	.cfi_rel_offset %ebp, 0
	movl	%esp, %ebp
	pushl	%ebx
	.cfi_adjust_cfa_offset 4
	.cfi_rel_offset %ebx, 0
	pushl	%esi
	.cfi_adjust_cfa_offset 4
	.cfi_rel_offset %esi, 0
	pushl	%edi
	.cfi_adjust_cfa_offset 4
	.cfi_rel_offset %edi, 0
	call	*8(%ebp)
	/* fn need not have kept ebp: restore through esp, which it did keep. */
	popl	%edi
	.cfi_adjust_cfa_offset -4
	.cfi_restore %edi
	popl	%esi
	.cfi_adjust_cfa_offset -4
	.cfi_restore %esi
	popl	%ebx
	.cfi_adjust_cfa_offset -4
	.cfi_restore %ebx
	popl	%ebp
	.cfi_adjust_cfa_offset -4
	.cfi_restore %ebp
	ret
	.cfi_endproc
	.size	crosscall_386, .-crosscall_386

/* void crosscall2(void (*fn)(uintptr, uintptr), uintptr a1, uintptr a2) */
	.globl	crosscall2
	.type	crosscall2, @function
	.p2align 4
crosscall2:
	.cfi_startproc
	pushl	%ebp
	.cfi_adjust_cfa_offset 4
	.cfi_rel_offset %ebp, 0
	movl	%esp, %ebp
	pushl	%ebx
	.cfi_adjust_cfa_offset 4
	.cfi_rel_offset %ebx, 0
	pushl	%esi
	.cfi_adjust_cfa_offset 4
	.cfi_rel_offset %esi, 0
	pushl	%edi
	.cfi_adjust_cfa_offset 4
	.cfi_rel_offset %edi, 0
	pushl	16(%ebp)
	.cfi_adjust_cfa_offset 4
	pushl	12(%ebp)
	.cfi_adjust_cfa_offset 4
	call	*8(%ebp)
	addl	$8, %esp
	.cfi_adjust_cfa_offset -8
	/* fn need not have kept ebp: restore through esp, which it did keep. */
	popl	%edi
	.cfi_adjust_cfa_offset -4
	.cfi_restore %edi
	popl	%esi
	.cfi_adjust_cfa_offset -4
	.cfi_restore %esi
	popl	%ebx
	.cfi_adjust_cfa_offset -4
	.cfi_restore %ebx
	popl	%ebp
	.cfi_adjust_cfa_offset -4
	.cfi_restore %ebp
	ret
	.cfi_endproc
	.size	crosscall2, .-crosscall2

	.section .note.GNU-stack,"",@progbits
