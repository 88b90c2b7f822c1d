include(${CMAKE_CURRENT_LIST_DIR}/syscall-script.cmake)
