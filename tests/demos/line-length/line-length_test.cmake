add_dependencies(${ZK_TEST_TARGET} line-length)
target_compile_definitions(${ZK_TEST_TARGET} PRIVATE LINE_LENGTH="$<TARGET_FILE:line-length>")
