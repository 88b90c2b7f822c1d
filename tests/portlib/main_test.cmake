# A C program that defines only zkmain, linked with the library, so that it
# gets the library's main (the test program itself has its own main).
add_executable(zkmain-helper ${CMAKE_CURRENT_LIST_DIR}/main-helper.c)
zk_warnings(zkmain-helper)
target_link_libraries(zkmain-helper PRIVATE portlib)
add_dependencies(${ZK_TEST_TARGET} zkmain-helper)
target_compile_definitions(${ZK_TEST_TARGET} PRIVATE ZK_MAIN_HELPER="$<TARGET_FILE:zkmain-helper>")
