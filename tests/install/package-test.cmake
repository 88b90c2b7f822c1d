# The Debian packages: `cmake --build <dir> --target package` makes libzk<ABI>,
# libzk-dev and zkcpp; each holds what it should and depends on what it
# needs; lintian finds no error in them; and the README's first program,
# built with its pkg-config line against the packages unpacked into a
# scratch root, runs.
#   cmake -DBIN=build -DSRC=source -DCC=compiler -DVERSION=x.y.z -DABI=n -P package-test.cmake
cmake_minimum_required(VERSION 3.25)
set(work ${BIN}/package-test)
set(root ${work}/root)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${root})

# step(<what> <command...>): runs the command; any failure fails the test.
# The output is left in `out`.
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${ARGN}\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(GLOB old ${BIN}/*.deb)
if(old)
  file(REMOVE ${old})
endif()
step("the package target" ${CMAKE_COMMAND} --build ${BIN} --target package)
file(GLOB debs RELATIVE ${BIN} ${BIN}/*.deb)
list(SORT debs)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(want libzk-dev_${VERSION}_${arch}.deb libzk${ABI}_${VERSION}_${arch}.deb zkcpp_${VERSION}_${arch}.deb)
if(NOT debs STREQUAL want)
  message(FATAL_ERROR "the package target made ${debs}; wanted ${want}")
endif()

# contents(<package> <regex every file matches> <files it must have...>)
function(contents deb pattern)
  step("listing ${deb}" dpkg-deb --contents ${BIN}/${deb})
  string(REGEX MATCHALL "\\./usr/[^\n ]*[^/\n ]\n" files "${out}")
  string(REPLACE "\n" "" files "${files}")
  foreach(f ${files})
    if(NOT f MATCHES "${pattern}")
      message(FATAL_ERROR "${deb} should not hold ${f}")
    endif()
  endforeach()
  foreach(f ${ARGN})
    if(NOT f IN_LIST files)
      message(FATAL_ERROR "${deb} lacks ${f}:\n${files}")
    endif()
  endforeach()
endfunction()
set(doc "^\\./usr/share/doc/")
contents(libzk${ABI}_${VERSION}_${arch}.deb "(${doc}libzk${ABI}/(copyright|changelog.gz)|\\.so\\.[0-9.]+)$"
  ./usr/share/doc/libzk${ABI}/copyright ./usr/share/doc/libzk${ABI}/changelog.gz)
contents(libzk-dev_${VERSION}_${arch}.deb
  "^\\./usr/(include/|lib/.*\\.(a|so|pc|cmake)$|share/man/man3/|share/doc/(zk|libzk-dev)/)"
  ./usr/include/portlib/portlib.h ./usr/include/portlib/version.h ./usr/include/bufferedio/biobuf.h
  ./usr/share/man/man3/zk-formatting.3.gz ./usr/share/doc/zk/README.md ./usr/share/doc/zk/LICENSE
  ./usr/share/doc/libzk-dev/copyright)
contents(zkcpp_${VERSION}_${arch}.deb "^\\./usr/(bin/zkcpp|share/man/man1/zkcpp\\.1\\.gz|share/doc/zkcpp/.*)$"
  ./usr/bin/zkcpp ./usr/share/man/man1/zkcpp.1.gz ./usr/share/doc/zkcpp/copyright)

# Dependencies: the development files on the same version of the shared
# objects, each binary on the libraries it loads.
foreach(dep "libzk-dev;libzk${ABI} (= ${VERSION})" "libzk${ABI};libc6" "libzk${ABI};libstdc++6" "zkcpp;libc6")
  list(GET dep 0 pkg)
  list(GET dep 1 need)
  step("reading ${pkg}'s fields" dpkg-deb --field ${BIN}/${pkg}_${VERSION}_${arch}.deb Depends)
  string(FIND "${out}" "${need}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${pkg} does not depend on ${need}: Depends: ${out}")
  endif()
endforeach()

# lintian: errors fail; the warnings kept are listed in the README.
step("lintian" lintian --tag-display-limit 0 ${BIN}/libzk${ABI}_${VERSION}_${arch}.deb
  ${BIN}/libzk-dev_${VERSION}_${arch}.deb ${BIN}/zkcpp_${VERSION}_${arch}.deb)
message("lintian:\n${out}")
string(REGEX MATCHALL "(^|\n)E: [^\n]*" errors "${out}")
if(errors)
  message(FATAL_ERROR "lintian reports errors:\n${out}")
endif()

foreach(deb ${debs})
  step("unpacking ${deb}" dpkg-deb -x ${BIN}/${deb} ${root})
endforeach()
step("zkcpp --version" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${root}/usr/lib ${root}/usr/bin/zkcpp --version)
if(NOT out STREQUAL "zkcpp ${VERSION}\n")
  message(FATAL_ERROR "the packaged zkcpp --version says: ${out}")
endif()

# The README's program and its line, the unpacked packages in place of the
# system's; the program finds the shared objects there too.
set(dir ${work}/lines)
file(COPY ${SRC}/examples/lines/lines.c DESTINATION ${dir})
set(ENV{PKG_CONFIG_PATH} ${root}/usr/lib/pkgconfig)
set(ENV{LD_LIBRARY_PATH} ${root}/usr/lib)
step("the README's build line" sh -c "${CC} -std=c11 -o lines lines.c $(pkg-config --cflags --libs zk-portlib zk-bufferedio)"
  WORKING_DIRECTORY ${dir})
file(WRITE ${work}/input.txt "héllo wörld\n\n☺ x\n")
execute_process(COMMAND ${dir}/lines INPUT_FILE ${work}/input.txt RESULT_VARIABLE rc OUTPUT_VARIABLE got)
set(lines_out "  1 héllo wörld (11)\n  2  (0)\n  3 ☺ x (3)\n")
if(NOT rc EQUAL 0 OR NOT got STREQUAL lines_out)
  message(FATAL_ERROR "lines from the packages gave status ${rc}, output:\n${got}")
endif()
# It runs from the shared objects, not from a static copy.
step("ldd lines" ldd ${dir}/lines)
if(NOT out MATCHES "libzk-portlib\\.so\\.[0-9]+ => ${root}/usr/lib/")
  message(FATAL_ERROR "lines is not linked with the packaged libzk-portlib.so:\n${out}")
endif()
