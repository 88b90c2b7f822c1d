# The output is part of zkcpp's front end.
target_link_libraries(${ZK_TEST_TARGET} PRIVATE zkcpp-front)
# Writes of a chosen descriptor can be made to take nothing.
target_link_options(${ZK_TEST_TARGET} PRIVATE -Wl,--wrap=write)
