include(${CMAKE_CURRENT_LIST_DIR}/syscall-script.cmake)
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=realloc)
