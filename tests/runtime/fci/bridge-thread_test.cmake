# The stand-in runtime's thread-local words, and a pthread_create that can fail.
target_sources(${ZK_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/runtime-words.S)
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=pthread_create)
# Under qemu-i386 -L the loader comes from the cross tree but libc.so.6 from the
# host's /lib32 (through the host's ld.so.cache); that mismatched pair hangs in
# fork, which the death test needs. Point the loader at the cross libc.
if(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "qemu-i386")
  set_tests_properties(${ZK_TEST_NAME} PROPERTIES ENVIRONMENT "QEMU_SET_ENV=LD_LIBRARY_PATH=/usr/i686-linux-gnu/lib")
endif()
