# The output is part of zkcpp's front end.
target_link_libraries(${ZK_TEST_TARGET} PRIVATE zkcpp-front)
