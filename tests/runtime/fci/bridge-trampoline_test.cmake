# Assembly helpers that clobber every callee-saved register.
target_sources(${ZK_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/clobber.S)
