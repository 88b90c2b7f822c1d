# The other include orders, and C, in translation units of their own.
target_sources(${ZK_TEST_TARGET} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/basic-types-after.cpp
  ${CMAKE_CURRENT_LIST_DIR}/basic-types-after.c ${CMAKE_CURRENT_LIST_DIR}/basic-types-before.c)
