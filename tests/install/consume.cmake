# Installs the build tree into a scratch prefix, then compiles and runs a C
# program against it with the flags that pkg-config gives.
set(prefix ${BIN}/install-test)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BIN} --prefix ${prefix} OUTPUT_QUIET RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(f include/portlib/portlib.h lib/cmake/zk/zkConfig.cmake)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/lib/pkgconfig)
execute_process(COMMAND pkg-config --define-variable=prefix=${prefix} --cflags --libs --static zk-portlib
  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "pkg-config zk-portlib failed")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
if(SANITIZE)
  list(APPEND flags -fsanitize=${SANITIZE})
endif()
separate_arguments(emu UNIX_COMMAND "${EMU}")

# consumer.c has its own main and formats with print and snprint.
execute_process(COMMAND ${CC} -std=c11 -pedantic -Wall -Wextra -Werror ${SRC} -o ${prefix}/consumer ${flags}
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "compiling the C consumer failed")
endif()
execute_process(COMMAND ${emu} ${prefix}/consumer OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(rc OR NOT out STREQUAL "ok 9786 utf8 1,234,567| 2.50|☺\n")
  message(FATAL_ERROR "consumer gave ${rc}: ${out}")
endif()

# zkmain-consumer.c defines only zkmain: the library's main runs it and
# ends the process with exits("main"), a failure status.
get_filename_component(dir ${SRC} DIRECTORY)
execute_process(COMMAND ${CC} -std=c11 -pedantic -Wall -Wextra -Werror ${dir}/zkmain-consumer.c
  -o ${prefix}/zkmain-consumer ${flags} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "compiling the zkmain consumer failed")
endif()
execute_process(COMMAND ${emu} ${prefix}/zkmain-consumer OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT out STREQUAL "zkmain 1 argv\n")
  message(FATAL_ERROR "zkmain consumer gave ${rc}: ${out}")
endif()
