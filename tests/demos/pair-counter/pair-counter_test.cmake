# The tests start the built program, share port 9930 and hold it for seconds.
add_dependencies(${ZK_TEST_TARGET} pair-counter)
target_compile_definitions(${ZK_TEST_TARGET} PRIVATE PAIR_COUNTER="$<TARGET_FILE:pair-counter>")
set_tests_properties(${ZK_TEST_NAME} PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
