# The test runs the built program and the bundled example.
add_dependencies(${ZK_TEST_TARGET} zkcpp)
# And a zkcpp whose every close of a descriptor open for writing fails.
add_executable(zkcpp-close-fails ${PROJECT_SOURCE_DIR}/cmd/cc/zkcpp.cpp ${CMAKE_CURRENT_LIST_DIR}/close-fails.cpp)
zk_warnings(zkcpp-close-fails)
target_link_libraries(zkcpp-close-fails PRIVATE zkcpp-front cc portlib)
target_link_options(zkcpp-close-fails PRIVATE -Wl,--wrap=close)
add_dependencies(${ZK_TEST_TARGET} zkcpp-close-fails)
target_compile_definitions(${ZK_TEST_TARGET} PRIVATE ZK_CLOSE_FAILS="$<TARGET_FILE:zkcpp-close-fails>")
