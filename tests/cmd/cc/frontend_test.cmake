# Reads of a chosen descriptor can be made to fail.
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=read)
