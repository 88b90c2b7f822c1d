# The test runs the built program.
add_dependencies(${ZK_TEST_TARGET} zkcpp)
