# The manual pages as installed: each renders without a warning from groff
# or man, gives man's index a NAME line, every installed program has its
# page in section 1, and every function an installed header declares is
# named in a section 3 page.
#   cmake -DBIN=build -DCC=gcc -P man-test.cmake
set(work ${BIN}/man-test)
set(prefix ${work}/zk)
file(REMOVE_RECURSE ${work})

# run(<what> <command...>): runs the command; a failure or anything on
# standard error fails the test. The output is left in `out`.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "${what} failed (${rc}):\n${ARGN}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run("cmake --install" ${CMAKE_COMMAND} --install ${BIN} --prefix ${prefix})

file(GLOB pages ${prefix}/share/man/man*/*)
if(NOT pages)
  message(FATAL_ERROR "no manual pages installed under ${prefix}/share/man")
endif()
set(manual "")
foreach(page ${pages})
  get_filename_component(name ${page} NAME_WLE)
  run("groff on ${page}" groff -man -t -Tutf8 -ww -z ${page})
  # As lintian checks a page, and as a user reads it.
  run("man on ${page}" ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80
      man --warnings -E UTF-8 -l -Tutf8 -Z ${page})
  run("man on ${page}" ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80 man -l ${page})
  if(NOT out MATCHES "DESCRIPTION")
    message(FATAL_ERROR "man -l ${page} shows no DESCRIPTION:\n${out}")
  endif()
  run("lexgrog on ${page}" lexgrog ${page})
  if(NOT out MATCHES ": \"${name} - [^\n]+\"")
    message(FATAL_ERROR "man's index reads ${page} as: ${out}")
  endif()
  if(page MATCHES "/man3/")
    file(READ ${page} text)
    # Font changes (\fC, \f(CB, \f[CR]) come straight before a name.
    string(REGEX REPLACE "\\\\f(\\(..|\\[[^]]*\\]|.)" "" text "${text}")
    string(APPEND manual "${text}")
  endif()
endforeach()

file(GLOB programs RELATIVE ${prefix}/bin ${prefix}/bin/*)
foreach(prog ${programs})
  if(NOT EXISTS ${prefix}/share/man/man1/${prog}.1)
    message(FATAL_ERROR "${prog} is installed without its page man1/${prog}.1")
  endif()
endforeach()

# The compiler lists each function the headers declare (-aux-info), with
# the file that declares it.
file(GLOB_RECURSE headers ${prefix}/include/*.h)
set(source ${work}/headers.c)
file(WRITE ${source} "")
foreach(h ${headers})
  file(APPEND ${source} "#include \"${h}\"\n")
endforeach()
run("listing the headers' functions" ${CC} -std=c11 -fsyntax-only -I${prefix}/include -aux-info ${work}/functions.txt ${source})
file(READ ${work}/functions.txt listed)
string(REPLACE ";" "" listed "${listed}")
string(REGEX MATCHALL "/\\* [^\n]*" lines "${listed}")
set(count 0)
set(missing "")
foreach(line ${lines})
  string(FIND "${line}" "/* ${prefix}/include/" at)
  if(NOT at EQUAL 0)
    continue()
  endif()
  string(REGEX REPLACE "^/\\* [^ ]* \\*/ " "" decl "${line}")
  # The name is the first word before an argument list (not a "(*" of a pointer type).
  if(NOT decl MATCHES "([A-Za-z_][A-Za-z0-9_]*) \\([^*]")
    message(FATAL_ERROR "no function name in: ${line}")
  endif()
  set(fn ${CMAKE_MATCH_1})
  math(EXPR count "${count} + 1")
  if(NOT manual MATCHES "(^|[^A-Za-z0-9_])${fn}([^A-Za-z0-9_]|$)")
    list(APPEND missing ${fn})
  endif()
endforeach()
if(count LESS 20)
  message(FATAL_ERROR "only ${count} functions found in the installed headers:\n${listed}")
endif()
if(missing)
  list(REMOVE_DUPLICATES missing)
  message(FATAL_ERROR "functions declared in the installed headers but named in no section 3 page: ${missing}")
endif()
