# Reads are capped or failed on demand to make a pipe deliver in pieces.
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=read)
