# fchmod refuses one chosen mode, as it does on a file the caller may not change.
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=fchmod)
