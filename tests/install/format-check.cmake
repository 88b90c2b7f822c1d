# With ZK_FORMAT_CHECK the compiler checks the calls of the printing
# functions against their formats; without it, it does not.
#   cmake -DCC=compiler -DINCLUDES="dir;dir" -DSRC=format-check.c -P format-check.cmake
list(TRANSFORM INCLUDES PREPEND -I OUTPUT_VARIABLE includes)
set(flags -std=c11 -Wall -Wextra -Wformat=2 -Wsuggest-attribute=format -Werror -fsyntax-only ${includes} ${SRC})

# compile(<result variable> <flags...>): 0 when the compiler is silent.
function(compile result)
  execute_process(COMMAND ${CC} ${flags} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${rc} PARENT_SCOPE)
  set(diagnostics "${out}" PARENT_SCOPE)
endfunction()

compile(rc -DZK_FORMAT_CHECK)
if(rc)
  message(FATAL_ERROR "well-formed calls drew diagnostics:\n${diagnostics}")
endif()
foreach(call RANGE 1 12)
  compile(rc -DCALL=${call})
  if(rc)
    message(FATAL_ERROR "call ${call} warned without ZK_FORMAT_CHECK:\n${diagnostics}")
  endif()
  compile(rc -DCALL=${call} -DZK_FORMAT_CHECK)
  if(NOT rc OR NOT diagnostics MATCHES "format")
    message(FATAL_ERROR "call ${call} compiled silently with ZK_FORMAT_CHECK:\n${diagnostics}")
  endif()
endforeach()
