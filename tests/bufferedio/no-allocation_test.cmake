# Every allocation is counted and refused (alloc-wrap.h); temporary files
# come from the scripted-call helpers.
include(${CMAKE_CURRENT_LIST_DIR}/syscall-script.cmake)
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=malloc,--wrap=realloc,--wrap=free)
