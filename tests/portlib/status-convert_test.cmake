# The conversion is library-internal; its header sits beside the sources.
target_include_directories(${ZK_TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/portlib)
# Account lookups can be told to answer ERANGE below a size of scratch area.
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=getpwuid_r,--wrap=getgrgid_r)
