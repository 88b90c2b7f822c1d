# Allocations are recorded and failed on demand (alloc-wrap.h).
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=malloc,--wrap=realloc,--wrap=free)
