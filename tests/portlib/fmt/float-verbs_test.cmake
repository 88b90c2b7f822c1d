# Counts the calls of the C++ library's to_chars(double, chars_format, int)
# (-Wl,--wrap), to see which values the exact conversion keeps to itself.
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=_ZSt8to_charsPcS_dSt12chars_formati)
