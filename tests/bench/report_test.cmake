# The report's pure parts live beside the benchmarks.
target_include_directories(${ZK_TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
