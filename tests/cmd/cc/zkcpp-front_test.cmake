# The scanner, expander and output are zkcpp's front end.
target_link_libraries(${ZK_TEST_TARGET} PRIVATE zkcpp-front)
# Reads of a chosen descriptor come in pieces the test gives; the arena's chunks given back are counted.
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=read,--wrap=munmap)
