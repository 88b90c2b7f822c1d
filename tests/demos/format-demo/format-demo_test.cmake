# The test runs the built demonstration.
add_dependencies(${ZK_TEST_TARGET} format-demo)
