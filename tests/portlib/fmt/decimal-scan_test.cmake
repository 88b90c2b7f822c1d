# Counts the calls of the C++ library's from_chars(double) (-Wl,--wrap), to
# see which texts the exact product or quotient keeps to itself.
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=_ZSt10from_charsPKcS0_RdSt12chars_format)
