# Every allocation is counted and refused (alloc-wrap.h).
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=malloc,--wrap=realloc,--wrap=free)
