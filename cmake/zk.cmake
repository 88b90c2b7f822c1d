# Build helpers: one function per kind of target, so that adding a module,
# a library or a test is a few lines.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZK_LIBRARIES "" CACHE INTERNAL "")

# Warnings for our own code; third-party code is built with its own flags.
function(zk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra
    $<$<COMPILE_LANGUAGE:CXX>:-Wno-missing-field-initializers>)
  if(ZK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# zk_library(<name> [SOURCES ...] [GLOB] [DEPENDS lib...] [PKG_DESCRIPTION text])
# A static library of the project: exported as zk::<name>, installed as
# libzk-<name>.a with a pkg-config file zk-<name>.pc. With GLOB every .cpp, .c
# and .S below the calling directory is a module of the library.
function(zk_library name)
  cmake_parse_arguments(Z "GLOB" "PKG_DESCRIPTION" "SOURCES;DEPENDS" ${ARGN})
  set(srcs ${Z_SOURCES})
  if(Z_GLOB)
    file(GLOB_RECURSE globbed CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.S)
    list(APPEND srcs ${globbed})
  endif()
  add_library(${name} STATIC ${srcs})
  add_library(zk::${name} ALIAS ${name})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME zk-${name} EXPORT_NAME ${name})
  target_include_directories(${name}
    PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
      $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # C outside: nothing of C++'s exception or type machinery crosses the boundary.
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  zk_warnings(${name})
  if(Z_DEPENDS)
    target_link_libraries(${name} PUBLIC ${Z_DEPENDS})
  endif()
  install(TARGETS ${name} EXPORT zkTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  # pkg-config: a static library of C++ code needs the C++ runtime at link time.
  set(requires "")
  foreach(dep ${Z_DEPENDS})
    string(REPLACE "zk::" "" dep ${dep})
    string(APPEND requires " zk-${dep}")
  endforeach()
  if(NOT Z_PKG_DESCRIPTION)
    set(Z_PKG_DESCRIPTION "zk ${name} library")
  endif()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/pkgconfig/zk-${name}.pc CONTENT
"prefix=${CMAKE_INSTALL_PREFIX}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: zk-${name}
Description: ${Z_PKG_DESCRIPTION}
Version: ${PROJECT_VERSION}
Requires:${requires}
Cflags: -I\${includedir}
Libs: -L\${libdir} -lzk-${name}
Libs.private: -lstdc++ -lm -lpthread
")
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/zk-${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  set(ZK_LIBRARIES ${ZK_LIBRARIES} ${name} CACHE INTERNAL "")
endfunction()

# zk_program(<name> SOURCES ... [LIBS ...]): a program of the project.
function(zk_program name)
  cmake_parse_arguments(Z "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${Z_SOURCES})
  zk_warnings(${name})
  if(Z_LIBS)
    target_link_libraries(${name} PRIVATE ${Z_LIBS})
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# zk_add_tests(<dir> LIBS ...): every <dir>/**/*_test.cpp below tests/ is one
# test program, linked with LIBS and GoogleTest, run by ctest (under the
# emulator when cross-compiling). A file <name>_test.cmake beside a test is
# included with ZK_TEST_TARGET set to its target, for link options such as
# -Wl,--wrap=write, extra sources or test properties.
function(zk_add_tests dir)
  cmake_parse_arguments(Z "" "" "LIBS" ${ARGN})
  # The shared entry point is compiled once and linked into every test program.
  if(NOT TARGET zk_test_main)
    add_library(zk_test_main OBJECT ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
    target_link_libraries(zk_test_main PRIVATE GTest::gtest)
  endif()
  set(root ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  if(NOT EXISTS ${root})
    return()
  endif()
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${root}/*_test.cpp)
  foreach(src ${tests})
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${src})
    string(REGEX REPLACE "\\.cpp$" "" rel ${rel})
    string(REGEX REPLACE "[/.]" "_" target ${rel})
    add_executable(${target} ${src})
    zk_warnings(${target})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    target_link_libraries(${target} PRIVATE zk_test_main ${Z_LIBS} GTest::gtest GTest::gmock)
    target_compile_definitions(${target} PRIVATE
      ZK_EMULATOR="${ZK_EMULATOR_STRING}" ZK_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZK_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_test(NAME ${rel} COMMAND ${target})
    string(REGEX REPLACE "\\.cpp$" ".cmake" side ${src})
    if(EXISTS ${side})
      set(ZK_TEST_TARGET ${target})
      set(ZK_TEST_NAME ${rel})
      include(${side})
    endif()
  endforeach()
endfunction()

# The CMake package: find_package(zk) gives zk::portlib, zk::bufferedio, ...
function(zk_install_package)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_BINARY_DIR}/include/portlib/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/portlib)
  install(EXPORT zkTargets NAMESPACE zk:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zk)
  file(WRITE ${PROJECT_BINARY_DIR}/zkConfig.cmake
    "include(\${CMAKE_CURRENT_LIST_DIR}/zkTargets.cmake)\n")
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/zkConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/zkConfig.cmake ${PROJECT_BINARY_DIR}/zkConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zk)
endfunction()
