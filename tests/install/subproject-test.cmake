# zk within another project, as the README shows: a C project with
# add_subdirectory(zk) and a C++ project with FetchContent. Each gets the
# zk:: targets, builds nothing of zk's tests, fuzzers, benchmarks, programs
# or pages, and none of zk's compile options reach its own targets. The
# C++ project builds only the small machine library it links.
#   cmake -DBIN=build -DSRC=source -P subproject-test.cmake
cmake_minimum_required(VERSION 3.25)
set(work ${BIN}/subproject-test)
file(REMOVE_RECURSE ${work})
set(here ${SRC}/tests/install/subproject)

# step(<what> <command...>): runs the command; any failure fails the test.
# The output is left in `out`.
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${ARGN}\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# The README shows the parents' zk lines as they are here.
file(READ ${SRC}/README.md readme)
foreach(shown "add_subdirectory(zk)\n"
    "include(FetchContent)\nFetchContent_Declare(zk GIT_REPOSITORY \${ZK_GIT_REPOSITORY} GIT_TAG v0.2.0)\nFetchContent_MakeAvailable(zk)\n"
    "FETCHCONTENT_SOURCE_DIR_ZK")
  string(FIND "${readme}" "${shown}" at)
  if(at LESS 0)
    message(FATAL_ERROR "README.md does not show:\n${shown}")
  endif()
endforeach()

# check(<dir> <parent's source> <targets it may build>): what the parent
# builds and with which options.
function(check dir source)
  # Everything the build can make, by path: nothing from zk's other folders.
  step("listing ${dir}'s targets" ninja -C ${dir} -t targets all)
  string(REGEX MATCHALL "[^\n]*(_deps/zk-build|zk)/(tests|fuzz|bench|demos|cmd|docs|googletest)/[^\n]*" extra "${out}")
  if(extra)
    message(FATAL_ERROR "the parent in ${dir} has zk targets beyond the libraries:\n${extra}")
  endif()
  file(READ ${dir}/compile_commands.json commands)
  string(JSON n LENGTH "${commands}")
  math(EXPR last "${n} - 1")
  set(own "")
  set(zk "")
  foreach(i RANGE ${last})
    string(JSON file GET "${commands}" ${i} file)
    string(JSON command GET "${commands}" ${i} command)
    if(file MATCHES "/${source}$")
      set(own "${command}")
    elseif(file MATCHES "/machine/[^/]*\\.cpp$")
      set(zk "${command}")
    endif()
  endforeach()
  # zk's own library is compiled with its options, the parent's file without them.
  foreach(flag -Wall -fno-exceptions)
    if(NOT zk MATCHES " ${flag} ")
      message(FATAL_ERROR "zk's machine library is compiled without ${flag}: ${zk}")
    endif()
  endforeach()
  foreach(flag -Wall -Wextra -Werror -fno-exceptions -fno-rtti -std=c11 -std=c\\+\\+20 -std=gnu\\+\\+20 -fsanitize)
    if(own MATCHES " ${flag}")
      message(FATAL_ERROR "zk's option ${flag} reached the parent's ${source}: ${own}")
    endif()
  endforeach()
endfunction()

# expect(<what> <status> <output> <command...>): runs a program on the
# README's input and compares its status and output.
file(WRITE ${work}/input.txt "héllo wörld\n\n☺ x\n")
function(expect what want)
  execute_process(COMMAND ${ARGN} INPUT_FILE ${work}/input.txt RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL want)
    message(FATAL_ERROR "${what} gave status ${rc}, output:\n${out}\nwanted status 0, output:\n${want}")
  endif()
endfunction()

set(c ${work}/c-parent)
file(COPY ${here}/c-parent/ ${SRC}/examples/lines/lines.c DESTINATION ${c})
file(CREATE_LINK ${SRC} ${c}/zk SYMBOLIC)
step("configuring the C parent" ${CMAKE_COMMAND} -G Ninja -S ${c} -B ${c}/build -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
step("building the C parent" ${CMAKE_COMMAND} --build ${c}/build)
check(${c}/build lines.c)
expect("the C parent's lines" "  1 héllo wörld (11)\n  2  (0)\n  3 ☺ x (3)\n" ${c}/build/lines)

set(cxx ${work}/cxx-parent)
file(COPY ${here}/cxx-parent/ DESTINATION ${cxx})
step("configuring the C++ parent" ${CMAKE_COMMAND} -G Ninja -S ${cxx} -B ${cxx}/build
  -DFETCHCONTENT_SOURCE_DIR_ZK=${SRC} -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
step("building the C++ parent" ${CMAKE_COMMAND} --build ${cxx}/build)
check(${cxx}/build pick.cpp)
# Only what the program links is built.
foreach(lib portlib bufferedio)
  file(GLOB_RECURSE built ${cxx}/build/*libzk-${lib}*)
  if(built)
    message(FATAL_ERROR "the C++ parent built zk's ${lib}, which it does not link: ${built}")
  endif()
endforeach()
expect("the C++ parent's pick" "386 mips 1\n" ${cxx}/build/pick)
