# The fast paths are also compiled as C, from a C source of their own.
include(${CMAKE_CURRENT_LIST_DIR}/syscall-script.cmake)
target_sources(${ZK_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/inline-fast-path.c)
