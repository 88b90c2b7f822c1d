# Debian packages, made by `cmake --build <dir> --target package` (CPack):
#   libzk0     the shared objects               (install component "shlib")
#   libzk-dev  headers, archives, .so links, pkg-config and CMake files,
#              section 3 pages, share/doc/zk     (component "dev")
#   zkcpp      the program and its page          (component "zkcpp")
# Each carries its copyright and changelog under /usr/share/doc/<package>,
# as Debian wants; a plain `cmake --install` leaves those out.

set(ZK_PACKAGE_MAINTAINER "The zk authors <zk@example.org>" CACHE STRING
  "Maintainer field of the Debian packages")

# The shared objects' package is named after their SONAME number.
set(packages "shlib=libzk${ZK_ABI_VERSION}" "dev=libzk-dev" "zkcpp=zkcpp")

# The packages are native (no Debian revision), so changelog.gz is read as
# a Debian changelog: one entry that points to zk's own, which libzk-dev
# installs. Compressed as Debian wants (gzip -9n: no name, no time).
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${PROJECT_BINARY_DIR}/package/changelog "zk (${PROJECT_VERSION}) unstable; urgency=medium

  * zk ${PROJECT_VERSION}: the changes are in /usr/share/doc/zk/CHANGELOG.md.

 -- ${ZK_PACKAGE_MAINTAINER}  ${date}
")
set(changelog ${PROJECT_BINARY_DIR}/package/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/package/changelog > ${changelog}
  DEPENDS ${PROJECT_BINARY_DIR}/package/changelog)
add_custom_target(zk_package_changelog ALL DEPENDS ${changelog})
set(copyright ${PROJECT_BINARY_DIR}/package/copyright)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
file(WRITE ${copyright} "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: zk

Files: *
Copyright: The zk authors
License: Expat
")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" licence "\n${licence}")
file(APPEND ${copyright} "${licence}")
foreach(p ${packages})
  string(REGEX REPLACE "=.*" "" component ${p})
  string(REGEX REPLACE ".*=" "" name ${p})
  install(FILES ${changelog} ${copyright} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
  string(TOUPPER ${component} c)
  set(CPACK_DEBIAN_${c}_PACKAGE_NAME ${name})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The zk authors")
set(CPACK_PACKAGE_CONTACT "${ZK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL shlib dev zkcpp)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(arch_amd64 amd64)
set(arch_i386 i386)
set(arch_armhf armhf)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${arch_${ZK_ARCH}})

set(CPACK_DEBIAN_SHLIB_PACKAGE_SECTION libs)
# The loader's cache is refreshed by libc's trigger, as Debian wants.
file(WRITE ${PROJECT_BINARY_DIR}/package/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_SHLIB_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/package/triggers)
set(CPACK_COMPONENT_SHLIB_DESCRIPTION "${PROJECT_DESCRIPTION} (shared libraries)
zk's libraries for C programs: formatted output through Fmt sinks that
can be extended with verbs of their own, UTF-8 text as Runes, the Biobuf
buffered stream and processor selection for object-code tools.")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libzk${ZK_ABI_VERSION} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEV_DESCRIPTION "${PROJECT_DESCRIPTION} (development files)
Headers, static archives, the links to the shared libraries, pkg-config
files (zk-portlib, zk-bufferedio, ...), the CMake package zk and the
section 3 manual pages of zk's libraries, with its documentation.")
set(CPACK_DEBIAN_ZKCPP_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_ZKCPP_DESCRIPTION "C preprocessor of the zk toolchain
zkcpp runs the toolchain's C directive module over one file and writes
the result, with line markers, for a C compiler to read.")
include(CPack)
