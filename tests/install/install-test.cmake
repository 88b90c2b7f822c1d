# Does what the README tells a user: installs the build tree with the prefix
# given at install time, builds C programs with the plain pkg-config line
# (against the shared objects) and with its static form and, when PROJECTS
# is set, a C and a C++ project with find_package; then moves the prefix
# elsewhere and builds them all again. Every program is run and its output
# compared.
#   cmake -DBIN=build -DSRC=source -DCC=compiler -DEMU="emulator"
#         -DLIBDIR=lib -DVERSION=x.y.z -DABI=N [-DPROJECTS=ON] -P install-test.cmake
set(work ${BIN}/install-test)
set(prefix ${work}/zk)
set(moved ${work}/elsewhere/zk)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/elsewhere)
separate_arguments(emu UNIX_COMMAND "${EMU}")

# step(<what> <command...>): runs the command; any failure fails the test.
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${ARGN}\n${out}")
  endif()
endfunction()

# expect(<what> <input file> <status> <output> <command...>): runs a program
# on the input and compares its exit status and standard output.
function(expect what input status want)
  # An emulator that sets the program's library path of its own (-E
  # LD_LIBRARY_PATH=...) gets the user's in front of it.
  set(run ${emu})
  if(DEFINED ENV{LD_LIBRARY_PATH})
    list(TRANSFORM run REPLACE "^LD_LIBRARY_PATH=" "LD_LIBRARY_PATH=$ENV{LD_LIBRARY_PATH}:")
  endif()
  execute_process(COMMAND ${run} ${ARGN} INPUT_FILE ${input} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(NOT rc STREQUAL status OR NOT out STREQUAL want)
    message(FATAL_ERROR "${what} gave status ${rc}, output:\n${out}\nwanted status ${status}, output:\n${want}")
  endif()
endfunction()

# The README shows the example program, its build line and its CMake
# project as they are here.
file(READ ${SRC}/README.md readme)
set(build_line "cc -std=c11 -o lines lines.c $(pkg-config --cflags --libs zk-portlib zk-bufferedio)")
set(static_line "cc -static -std=c11 -o lines lines.c $(pkg-config --static --cflags --libs zk-portlib zk-bufferedio)")
foreach(shown examples/lines/lines.c examples/lines/CMakeLists.txt)
  file(READ ${SRC}/${shown} text)
  string(FIND "${readme}" "${text}" at)
  if(at LESS 0)
    message(FATAL_ERROR "README.md does not show ${shown} as it is")
  endif()
endforeach()
foreach(line "${build_line}" "${static_line}" "export LD_LIBRARY_PATH=\"$HOME/zk/lib\"")
  string(FIND "${readme}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "README.md does not show the line: ${line}")
  endif()
endforeach()

step("cmake --install" ${CMAKE_COMMAND} --install ${BIN} --prefix ${prefix})

# Only what a user of the libraries needs: the one installed program is
# zkcpp, and each header directory belongs to an installed library.
file(GLOB programs RELATIVE ${prefix}/bin ${prefix}/bin/*)
if(NOT programs STREQUAL "zkcpp")
  message(FATAL_ERROR "installed programs: ${programs}; wanted only zkcpp")
endif()
file(GLOB headers RELATIVE ${prefix}/include ${prefix}/include/*)
foreach(dir ${headers})
  if(NOT EXISTS ${prefix}/${LIBDIR}/libzk-${dir}.a OR NOT EXISTS ${prefix}/${LIBDIR}/pkgconfig/zk-${dir}.pc)
    message(FATAL_ERROR "headers include/${dir} installed without their library")
  endif()
  # Each library with headers is a shared object too, with its SONAME link
  # and the development link.
  foreach(f libzk-${dir}.so.${VERSION} libzk-${dir}.so.${ABI} libzk-${dir}.so)
    if(NOT EXISTS ${prefix}/${LIBDIR}/${f})
      message(FATAL_ERROR "not installed: ${LIBDIR}/${f}")
    endif()
  endforeach()
endforeach()
foreach(f include/portlib/version.h ${LIBDIR}/cmake/zk/zkConfig.cmake ${LIBDIR}/cmake/zk/zkConfigVersion.cmake)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# The README's input, and the output it shows.
set(input ${work}/input.txt)
file(WRITE ${input} "héllo wörld\n\n☺ x\n")
set(lines_out "  1 héllo wörld (11)\n  2  (0)\n  3 ☺ x (3)\n")
set(reverse_out "☺ x/3\n/0\nhéllo wörld/11\n3 lines, zk ${VERSION}\n")
foreach(shown "printf 'héllo wörld\\n\\n☺ x\\n' | ./lines" "```\n${lines_out}```")
  string(FIND "${readme}" "${shown}" at)
  if(at LESS 0)
    message(FATAL_ERROR "README.md does not show:\n${shown}")
  endif()
endforeach()

# needed(<program> <var>): the shared objects the program names, sorted.
function(needed program var)
  execute_process(COMMAND readelf -d ${program} OUTPUT_VARIABLE dyn RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "readelf -d ${program} failed")
  endif()
  string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" libs "${dyn}")
  list(TRANSFORM libs REPLACE "Shared library: \\[(.*)\\]" "\\1")
  list(SORT libs)
  set(${var} "${libs}" PARENT_SCOPE)
endfunction()

# Builds and runs every consumer against the package in <root>.
function(consume root tag)
  # The README's two exports, for this prefix.
  set(ENV{PKG_CONFIG_PATH} ${root}/${LIBDIR}/pkgconfig)
  set(ENV{LD_LIBRARY_PATH} ${root}/${LIBDIR})
  execute_process(COMMAND pkg-config --modversion zk-portlib zk-bufferedio
    OUTPUT_VARIABLE versions OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(rc OR NOT versions STREQUAL "${VERSION}\n${VERSION}")
    message(FATAL_ERROR "pkg-config gave the versions '${versions}', wanted ${VERSION}")
  endif()

  # The README's line, with this target's compiler.
  set(dir ${work}/${tag}-pc)
  file(MAKE_DIRECTORY ${dir})
  file(COPY ${SRC}/examples/lines/lines.c DESTINATION ${dir})
  string(REPLACE "cc " "${CC} " line "${build_line}")
  step("the README's build line" sh -c "${line}" WORKING_DIRECTORY ${dir})
  expect("lines from pkg-config" ${input} 0 "${lines_out}" ${dir}/lines)
  # It runs on the shared objects, which bring the C++ runtime themselves.
  needed(${dir}/lines libs)
  if(NOT libs STREQUAL "libc.so.6;libzk-bufferedio.so.${ABI};libzk-portlib.so.${ABI}")
    message(FATAL_ERROR "lines needs ${libs}; wanted the C library and the two shared objects alone")
  endif()

  # The static line: a program that needs no shared object at all.
  set(sdir ${work}/${tag}-static)
  file(MAKE_DIRECTORY ${sdir})
  file(COPY ${SRC}/examples/lines/lines.c DESTINATION ${sdir})
  string(REPLACE "cc " "${CC} " line "${static_line}")
  step("the README's static build line" sh -c "${line}" WORKING_DIRECTORY ${sdir})
  needed(${sdir}/lines libs)
  if(libs)
    message(FATAL_ERROR "the static lines needs ${libs}")
  endif()
  expect("lines linked statically" ${input} 0 "${lines_out}" ${sdir}/lines)

  # Stricter C: our headers beside the C library's, a program that defines
  # only zkmain, the machine library and, where it is built, the bridge.
  set(programs consumer=zk-portlib zkmain-consumer=zk-portlib machine-consumer=zk-machine)
  if(EXISTS ${root}/${LIBDIR}/libzk-fci.a)
    list(APPEND programs fci-consumer=zk-fci)
  endif()
  foreach(prog IN LISTS programs)
    string(REGEX REPLACE ".*=" "" package ${prog})
    string(REGEX REPLACE "=.*" "" prog ${prog})
    execute_process(COMMAND pkg-config --cflags --libs ${package}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    step("compiling ${prog}.c" ${CC} -std=c11 -pedantic -Wall -Wextra -Werror
      ${SRC}/tests/install/${prog}.c -o ${dir}/${prog} ${flags})
  endforeach()
  expect("consumer" ${input} 0 "ok 9786 utf8 1,234,567| 2.50|☺\n" ${dir}/consumer)
  # The library's main runs zkmain and ends with exits("main"): status 1.
  expect("zkmain consumer" ${input} 1 "zkmain 1 argv\n" ${dir}/zkmain-consumer)
  expect("machine consumer" ${input} 0 "386 1\n" ${dir}/machine-consumer)
  if(EXISTS ${dir}/fci-consumer)
    expect("bridge consumer" ${input} 0 "bridge 1\n" ${dir}/fci-consumer)
  endif()

  if(PROJECTS)
    # While the major version is 0, find_package takes no earlier minor
    # version: a minor version may change interfaces before 1.0.
    string(REGEX MATCH "^([0-9]+)[.]([0-9]+)" at "${VERSION}")
    if(CMAKE_MATCH_1 EQUAL 0 AND CMAKE_MATCH_2 GREATER 0)
      math(EXPR older "${CMAKE_MATCH_2} - 1")
      set(dir ${work}/${tag}-older)
      file(WRITE ${dir}/CMakeLists.txt
        "cmake_minimum_required(VERSION 3.16)\nproject(older LANGUAGES NONE)\nfind_package(zk 0.${older} REQUIRED)\n")
      execute_process(COMMAND ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build -DCMAKE_PREFIX_PATH=${root}
        RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE out)
      if(rc EQUAL 0 OR NOT out MATCHES "considered but not accepted")
        message(FATAL_ERROR "find_package(zk 0.${older}) took version ${VERSION}:\n${out}")
      endif()
    endif()
    foreach(project "lines;examples/lines;${lines_out}" "reverse;tests/install/cxx-project;${reverse_out}")
      list(GET project 0 name)
      list(GET project 1 from)
      list(GET project 2 want)
      set(dir ${work}/${tag}-${name})
      file(COPY ${SRC}/${from}/ DESTINATION ${dir})
      step("configuring the ${name} project" ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build -DCMAKE_PREFIX_PATH=${root})
      step("building the ${name} project" ${CMAKE_COMMAND} --build ${dir}/build)
      expect("${name} from find_package" ${input} 0 "${want}" ${dir}/build/${name})
    endforeach()
    # The C++ project's other programs: the static kind needs no shared
    # object of ours; the library's main ends with exits("main").
    set(dir ${work}/${tag}-reverse/build)
    expect("reverse from the static targets" ${input} 0 "${reverse_out}" ${dir}/reverse-static)
    needed(${dir}/reverse-static libs)
    if(libs MATCHES "libzk")
      message(FATAL_ERROR "reverse-static needs ${libs}")
    endif()
    needed(${dir}/reverse libs)
    if(NOT libs MATCHES "libzk-portlib[.]so[.]${ABI}")
      message(FATAL_ERROR "reverse needs ${libs}, not the shared objects")
    endif()
    expect("a program of zkmain alone" ${input} 1 "" ${dir}/entry-only)
  endif()
endfunction()

consume(${prefix} installed)
file(RENAME ${prefix} ${moved})
consume(${moved} moved)
