# Record every path the directive module tries to open.
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=zkopen)
