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

# zk_library(<name> [SOURCES ...] [GLOB] [DEPENDS lib...] [PKG_DESCRIPTION text]
#            [INCLUDES dir...] [ENTRY source] [STATIC_ONLY] [INTERNAL])
# A library of the project, built from one set of position-independent
# objects with hidden visibility as
#   - the static archive libzk-<name>.a: target <name>, exported as
#     zk::<name>_static (the project's tests and programs link it);
#   - the shared object libzk-<name>.so.${ZK_ABI_VERSION}: target
#     <name>_shared, exported as zk::<name>. Its version script <name>.map,
#     beside the CMakeLists.txt, exports the functions and variables of the
#     public headers (which give them default visibility) and nothing else.
# The in-tree aliases zk::<name> and zk::<name>_static name the same kinds.
# ENTRY is the program entry (a main that calls zkmain): it stays out of the
# shared object, in the archive and in a small archive libzk-<name>-main.a
# (zk::<name>_main) that the shared kind brings into a program's link. A
# STATIC_ONLY library has no shared object, and its symbols keep their
# default visibility. INCLUDES are private include directories of the
# modules. With GLOB every .cpp, .c and .S
# below the calling directory is a module of the library. An INTERNAL
# library serves the project's own programs and is neither installed nor
# shared. Each installed library has a pkg-config file zk-<name>.pc.
function(zk_library name)
  cmake_parse_arguments(Z "GLOB;INTERNAL;STATIC_ONLY" "PKG_DESCRIPTION;ENTRY" "SOURCES;DEPENDS;INCLUDES" ${ARGN})
  set(srcs ${Z_SOURCES})
  if(Z_GLOB)
    file(GLOB_RECURSE globbed CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.S)
    list(APPEND srcs ${globbed})
  endif()
  if(Z_ENTRY)
    get_filename_component(entry ${Z_ENTRY} ABSOLUTE)
    list(REMOVE_ITEM srcs ${entry})
  endif()
  set(includes
    PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
      $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  if(Z_INTERNAL)
    add_library(${name} STATIC ${srcs})
    add_library(zk::${name} ALIAS ${name})
    target_include_directories(${name} ${includes} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${Z_INCLUDES})
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
    zk_warnings(${name})
    target_link_libraries(${name} PUBLIC ${Z_DEPENDS})
    return()
  endif()

  # The modules, compiled once for both kinds.
  add_library(${name}_objects OBJECT ${srcs})
  set_target_properties(${name}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(NOT Z_STATIC_ONLY)
    set_target_properties(${name}_objects PROPERTIES
      C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  target_include_directories(${name}_objects ${includes} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${Z_INCLUDES})
  # C outside: nothing of C++'s exception or type machinery crosses the boundary.
  target_compile_options(${name}_objects PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  zk_warnings(${name}_objects)
  # Only for the headers of the libraries this one builds on.
  foreach(dep ${Z_DEPENDS})
    target_include_directories(${name}_objects PRIVATE $<TARGET_PROPERTY:${dep},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()

  add_library(${name} STATIC $<TARGET_OBJECTS:${name}_objects> ${entry})
  add_library(zk::${name}_static ALIAS ${name})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME zk-${name} EXPORT_NAME ${name}_static)
  target_include_directories(${name} ${includes})
  target_link_libraries(${name} PUBLIC ${Z_DEPENDS})
  # The archives hold C++ code: a program that links them with a C linker
  # needs the C++ runtime, so the installed targets name it, and so do the
  # targets within a C project (CMake links its programs with the C driver).
  if(PROJECT_IS_TOP_LEVEL)
    target_link_libraries(${name} INTERFACE "$<INSTALL_INTERFACE:${ZK_RUNTIME_LIBRARIES}>")
  else()
    target_link_libraries(${name} INTERFACE ${ZK_RUNTIME_LIBRARIES})
  endif()
  set(installed ${name})
  set(libs "-lzk-${name}")
  if(entry)
    target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
    zk_warnings(${name})
  endif()

  if(NOT Z_STATIC_ONLY)
    set(map ${CMAKE_CURRENT_SOURCE_DIR}/${name}.map)
    add_library(${name}_shared SHARED $<TARGET_OBJECTS:${name}_objects>)
    add_library(zk::${name} ALIAS ${name}_shared)
    set_target_properties(${name}_shared PROPERTIES OUTPUT_NAME zk-${name} EXPORT_NAME ${name}
      VERSION ${PROJECT_VERSION} SOVERSION ${ZK_ABI_VERSION} LINKER_LANGUAGE CXX LINK_DEPENDS ${map})
    target_include_directories(${name}_shared ${includes})
    target_link_options(${name}_shared PRIVATE -Wl,--version-script=${map})
    # The library's calls to its own exported functions (Bgetrune to Bgetc,
    # Brdstr to Brdline, print to dofmt) bind inside the shared object, as
    # they do in the archive: without this each went through the PLT, an
    # indirect jump per byte in Bgetrune. Exports and variables are unchanged.
    target_link_options(${name}_shared PRIVATE -Wl,-Bsymbolic-functions)
    # Every symbol resolved at link time: the C++ runtime becomes a
    # dependency of the shared object. The sanitizers' runtimes are linked
    # into programs only, so their builds cannot ask for this.
    if(NOT ZK_SANITIZE)
      target_link_options(${name}_shared PRIVATE -Wl,--no-undefined)
    endif()
    foreach(dep ${Z_DEPENDS})
      target_link_libraries(${name}_shared PUBLIC ${dep}_shared)
    endforeach()
    list(APPEND installed ${name}_shared)
    if(entry)
      add_library(${name}_main STATIC ${entry})
      add_library(zk::${name}_main ALIAS ${name}_main)
      set_target_properties(${name}_main PROPERTIES OUTPUT_NAME zk-${name}-main EXPORT_NAME ${name}_main)
      target_include_directories(${name}_main ${includes})
      zk_warnings(${name}_main)
      # The entry comes before the shared object on a program's link line,
      # so that exits, which it calls, is found there even when the
      # program itself calls nothing of the library.
      target_link_libraries(${name}_main INTERFACE ${name}_shared)
      target_link_libraries(${name}_shared INTERFACE ${name}_main)
      list(APPEND installed ${name}_main)
      set(libs "-lzk-${name}-main -lzk-${name}")
    endif()
  endif()

  if(NOT ZK_INSTALL)
    return()
  endif()
  # The Debian packages: shared objects in libzk0, the rest in libzk-dev.
  install(TARGETS ${installed} EXPORT zkTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT shlib NAMELINK_COMPONENT dev)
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
  # The shared object carries its C++ runtime; a static link (--static)
  # needs it named. A static-only library always does.
  if(Z_STATIC_ONLY)
    set(libs "Libs: -L\${libdir} ${libs} ${runtime}")
  else()
    set(libs "Libs: -L\${libdir} ${libs}\nLibs.private: ${runtime}")
  endif()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/pkgconfig/zk-${name}.pc CONTENT
"prefix=\${pcfiledir}/${up}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: zk-${name}
Description: ${Z_PKG_DESCRIPTION}
Version: ${PROJECT_VERSION}
Requires:${requires}
Cflags: -I\${includedir}
${libs}
")
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/zk-${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT dev)
  set(ZK_LIBRARIES ${ZK_LIBRARIES} ${name} CACHE INTERNAL "")
endfunction()

# zk_program(<name> SOURCES ... [LIBS ...] [DEMO]): a program of the project.
# A DEMO program is installed only on request, as the component "demos".
function(zk_program name)
  cmake_parse_arguments(Z "DEMO" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${Z_SOURCES})
  zk_warnings(${name})
  # The programs use little of the C++ runtime (operator new, static
  # guards): linked in, it spares each run the loading and relocating of
  # libstdc++ (about 1,800 relocations, 0.4 ms of a 20 ms preprocessor
  # run), as compilers link their own passes. The sanitizers keep the
  # shared runtime they intercept.
  if(NOT ZK_SANITIZE)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  if(Z_LIBS)
    target_link_libraries(${name} PRIVATE ${Z_LIBS})
  endif()
  if(ZK_INSTALL AND Z_DEMO)
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT demos EXCLUDE_FROM_ALL)
  elseif(ZK_INSTALL)
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${name})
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
  # Side files too, so that one added to an existing build is read.
  file(GLOB_RECURSE sides CONFIGURE_DEPENDS ${root}/*_test.cmake)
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
      install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/${lib} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
    endif()
  endforeach()
  install(FILES ${PROJECT_BINARY_DIR}/include/portlib/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/portlib
    COMPONENT dev)
  install(EXPORT zkTargets NAMESPACE zk:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zk COMPONENT dev)
  file(WRITE ${PROJECT_BINARY_DIR}/zkConfig.cmake
    "include(\${CMAKE_CURRENT_LIST_DIR}/zkTargets.cmake)\n")
  # Before 1.0 a new minor version may change interfaces: find_package(zk 0.2)
  # takes 0.2.x only. From 1.0 on, any version of the same major.
  if(PROJECT_VERSION_MAJOR EQUAL 0)
    set(compatibility SameMinorVersion)
  else()
    set(compatibility SameMajorVersion)
  endif()
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/zkConfigVersion.cmake
    COMPATIBILITY ${compatibility})
  install(FILES ${PROJECT_BINARY_DIR}/zkConfig.cmake ${PROJECT_BINARY_DIR}/zkConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zk COMPONENT dev)
endfunction()
