# Included by the _test.cmake sidecars of tests that script system calls.
target_sources(${ZK_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/syscall-script.cpp)
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=read,--wrap=write,--wrap=lseek64)
