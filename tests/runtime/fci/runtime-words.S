/* The stand-in runtime's thread-local record: g and m, the two words just
 * below the thread pointer. As a TLS common symbol it is laid out after all
 * other thread-local data of the program, so at the top of the executable's
 * TLS block, which ends at the thread pointer; the tests check that. */
	.tls_common zk_runtime_words, 8, 8
	.section .note.GNU-stack,"",@progbits
