# The header compiled as C, and a malloc that can be made to fail once.
target_sources(${ZK_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/bridge-c-view.c)
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=malloc)
# The death test forks: see bridge-thread_test.cmake for why the loader needs the cross libc.
if(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "qemu-i386")
  set_tests_properties(${ZK_TEST_NAME} PROPERTIES ENVIRONMENT "QEMU_SET_ENV=LD_LIBRARY_PATH=/usr/i686-linux-gnu/lib")
endif()
