# Counts and refuses writes without touching the library.
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=write)
