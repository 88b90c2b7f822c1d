# The test runs the built program and the bundled example.
add_dependencies(${ZK_TEST_TARGET} zkcpp)
