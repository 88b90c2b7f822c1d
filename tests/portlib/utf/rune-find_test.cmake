# The character-by-character definition the fuzzer checks against.
target_include_directories(${ZK_TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
