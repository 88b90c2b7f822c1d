# Records the room that each flush request asks for.
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=__fmtflush)
