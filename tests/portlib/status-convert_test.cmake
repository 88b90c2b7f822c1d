# The conversion is library-internal; its header sits beside the sources.
target_include_directories(${ZK_TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/portlib)
