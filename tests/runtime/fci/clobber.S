/* Register-clobbering helpers for the call adapter tests. They use no
 * global data, so they link into position-independent programs as they are. */

	.set	KBX, 0x11111111
	.set	KSI, 0x22222222
	.set	KDI, 0x33333333
	.set	KBP, 0x44444444
	.set	MARK, 0x5A5A5A5A

	.text

/* void zk_clobber(void): trashes ebx, esi, edi and ebp and leaves MARK in eax. */
	.globl	zk_clobber
	.type	zk_clobber, @function
zk_clobber:
	movl	$0xBAD0B0B0, %ebx
	movl	$0xBAD05151, %esi
	movl	$0xBAD0D1D1, %edi
	movl	$0xBAD0B9B9, %ebp
	movl	$MARK, %eax
	ret
	.size	zk_clobber, .-zk_clobber

/* void zk_clobber_record(uintptr a, uintptr b): stores a and b at a (as two
 * words), then trashes ebx, esi, edi and ebp. */
	.globl	zk_clobber_record
	.type	zk_clobber_record, @function
zk_clobber_record:
	movl	4(%esp), %eax
	movl	8(%esp), %ecx
	movl	%eax, (%eax)
	movl	%ecx, 4(%eax)
	jmp	zk_clobber
	.size	zk_clobber_record, .-zk_clobber_record

/* void zk_call_direct(void (*fn)(void)): runs fn with no adapter between,
 * so fn returns straight to our caller. */
	.globl	zk_call_direct
	.type	zk_call_direct, @function
zk_call_direct:
	jmp	*4(%esp)
	.size	zk_call_direct, .-zk_call_direct

/* Sets ebx, esi, edi, ebp to known values before the call that precedes it
 * and afterwards turns the ones that changed into bits of ecx. */
.macro	load_known
	movl	$KBX, %ebx
	movl	$KSI, %esi
	movl	$KDI, %edi
	movl	$KBP, %ebp
.endm
.macro	collect_lost
	xorl	%ecx, %ecx
	cmpl	$KBX, %ebx
	je	1f
	orl	$1, %ecx
1:	cmpl	$KSI, %esi
	je	2f
	orl	$2, %ecx
2:	cmpl	$KDI, %edi
	je	3f
	orl	$4, %ecx
3:	cmpl	$KBP, %ebp
	je	4f
	orl	$8, %ecx
4:
.endm

/* unsigned zk_regs_lost_386(void (*adapter)(void (*)(void)), void (*fn)(void))
 * Calls adapter(fn) with known values in the four registers; returns a bit
 * for each that came back changed (ebx 1, esi 2, edi 4, ebp 8), and 16 when
 * eax does not hold MARK, that is when fn did not run last. */
	.globl	zk_regs_lost_386
	.type	zk_regs_lost_386, @function
zk_regs_lost_386:
	pushl	%ebp
	pushl	%ebx
	pushl	%esi
	pushl	%edi
	movl	20(%esp), %eax
	movl	24(%esp), %ecx
	load_known
	pushl	%ecx
	call	*%eax
	addl	$4, %esp
	collect_lost
	cmpl	$MARK, %eax
	je	5f
	orl	$16, %ecx
5:	movl	%ecx, %eax
	popl	%edi
	popl	%esi
	popl	%ebx
	popl	%ebp
	ret
	.size	zk_regs_lost_386, .-zk_regs_lost_386

/* unsigned zk_regs_lost_2(void (*fn)(uintptr, uintptr), uintptr a, uintptr b)
 * Calls crosscall2(fn, a, b) with known values in the four registers and
 * returns the bits of those that came back changed, as above. */
	.globl	zk_regs_lost_2
	.type	zk_regs_lost_2, @function
zk_regs_lost_2:
	pushl	%ebp
	pushl	%ebx
	pushl	%esi
	pushl	%edi
	movl	20(%esp), %eax
	movl	24(%esp), %ecx
	movl	28(%esp), %edx
	load_known
	pushl	%edx
	pushl	%ecx
	pushl	%eax
	call	crosscall2
	addl	$12, %esp
	collect_lost
	movl	%ecx, %eax
	popl	%edi
	popl	%esi
	popl	%ebx
	popl	%ebp
	ret
	.size	zk_regs_lost_2, .-zk_regs_lost_2

	.section .note.GNU-stack,"",@progbits
