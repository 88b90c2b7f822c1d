# Counts the decoder's calls (-Wl,--wrap=chartorune): well-formed text is
# counted without it.
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=chartorune)
# A 32-bit x86 build with SSE2 enabled (-msse2) has vector registers but not
# the 64-bit moves of x86-64: the same tests against utflen compiled so.
if(ZK_ARCH STREQUAL "i386")
  set(sse2 ${ZK_TEST_TARGET}_sse2)
  add_executable(${sse2} ${CMAKE_CURRENT_LIST_DIR}/text-length_test.cpp ${PROJECT_SOURCE_DIR}/portlib/utf/text-length.cpp)
  zk_warnings(${sse2})
  target_compile_options(${sse2} PRIVATE -msse2)
  target_link_options(${sse2} PRIVATE -Wl,--wrap=chartorune)
  target_include_directories(${sse2} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(${sse2} PRIVATE zk_test_main portlib GTest::gtest GTest::gmock)
  add_test(NAME ${ZK_TEST_NAME}-sse2 COMMAND ${sse2})
endif()
