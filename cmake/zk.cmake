# Build helpers: one function per kind of target, so that adding a module,
# a library or a test is a few lines.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZK_LIBRARIES "" CACHE INTERNAL "")
# What a program linking the installed archives needs besides them.
set(ZK_RUNTIME_LIBRARIES stdc++ m pthread)

# Warnings for our own code; third-party code is built with its own flags.
function(zk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra
    $<$<COMPILE_LANGUAGE:CXX>:-Wno-missing-field-initializers>)
  if(ZK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# zk_library(<name> [SOURCES ...] [GLOB] [DEPENDS lib...] [PKG_DESCRIPTION text] [INTERNAL])
# A static library of the project: exported as zk::<name>, installed as
# libzk-<name>.a with a pkg-config file zk-<name>.pc. With GLOB every .cpp, .c
# and .S below the calling directory is a module of the library. An INTERNAL
# library serves the project's own programs and is not installed.
function(zk_library name)
  cmake_parse_arguments(Z "GLOB;INTERNAL" "PKG_DESCRIPTION" "SOURCES;DEPENDS" ${ARGN})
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
  if(Z_INTERNAL)
    return()
  endif()
  # The archives hold C++ code: a program that links them with a C linker
  # needs the C++ runtime, so the installed targets name it.
  target_link_libraries(${name} INTERFACE "$<INSTALL_INTERFACE:${ZK_RUNTIME_LIBRARIES}>")
  install(TARGETS ${name} EXPORT zkTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set(requires "")
  foreach(dep ${Z_DEPENDS})
    string(REPLACE "zk::" "" dep ${dep})
    string(APPEND requires " zk-${dep}")
  endforeach()
  if(NOT Z_PKG_DESCRIPTION)
    set(Z_PKG_DESCRIPTION "zk ${name} library")
  endif()
  # The prefix is found from the file's own place, so that the prefix given
  # at install time, or a copy of it elsewhere, works.
  file(RELATIVE_PATH up /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
  string(REGEX REPLACE "/$" "" up "${up}")
  list(TRANSFORM ZK_RUNTIME_LIBRARIES PREPEND -l OUTPUT_VARIABLE runtime)
  list(JOIN runtime " " runtime)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/pkgconfig/zk-${name}.pc CONTENT
"prefix=\${pcfiledir}/${up}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: zk-${name}
Description: ${Z_PKG_DESCRIPTION}
Version: ${PROJECT_VERSION}
Requires:${requires}
Cflags: -I\${includedir}
Libs: -L\${libdir} -lzk-${name} ${runtime}
")
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/zk-${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  set(ZK_LIBRARIES ${ZK_LIBRARIES} ${name} CACHE INTERNAL "")
endfunction()

# zk_program(<name> SOURCES ... [LIBS ...] [DEMO]): a program of the project.
# A DEMO program is installed only on request, as the component "demos".
function(zk_program name)
  cmake_parse_arguments(Z "DEMO" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${Z_SOURCES})
  zk_warnings(${name})
  if(Z_LIBS)
    target_link_libraries(${name} PRIVATE ${Z_LIBS})
  endif()
  if(Z_DEMO)
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT demos EXCLUDE_FROM_ALL)
  else()
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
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
# Headers are installed only for the libraries built for this target.
function(zk_install_package)
  foreach(lib ${ZK_LIBRARIES})
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/include/${lib})
      install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/${lib} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    endif()
  endforeach()
  install(FILES ${PROJECT_BINARY_DIR}/include/portlib/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/portlib)
  install(EXPORT zkTargets NAMESPACE zk:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zk)
  file(WRITE ${PROJECT_BINARY_DIR}/zkConfig.cmake
    "include(\${CMAKE_CURRENT_LIST_DIR}/zkTargets.cmake)\n")
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/zkConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/zkConfig.cmake ${PROJECT_BINARY_DIR}/zkConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zk)
endfunction()
