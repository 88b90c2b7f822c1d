# The conversion is library-internal; its header sits beside the sources.
target_include_directories(${ZK_TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/portlib)
# The account lookups are wrapped so that a test can make an entry need more
# room than the first scratch area has.
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=getpwuid_r,--wrap=getgrgid_r)
