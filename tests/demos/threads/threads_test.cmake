add_dependencies(${ZK_TEST_TARGET} threads)
target_compile_definitions(${ZK_TEST_TARGET} PRIVATE THREADS_PROGRAM="$<TARGET_FILE:threads>")
# Under qemu-i386 -L the loader comes from the cross tree but libc.so.6 from the
# host's /lib32 (through the host's ld.so.cache); that mismatched pair hangs in
# pthread_create. Point the loader at the cross libc; the program started by
# the test inherits the setting.
if(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "qemu-i386")
  set_tests_properties(${ZK_TEST_NAME} PROPERTIES ENVIRONMENT "QEMU_SET_ENV=LD_LIBRARY_PATH=/usr/i686-linux-gnu/lib")
endif()
