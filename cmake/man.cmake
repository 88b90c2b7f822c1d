# Makes a manual page from a reference page of docs/, so that the text is
# written once. The page's own title gives way to the NAME line a manual
# page needs, its "##" sections become the page's sections, and links to
# other pages of docs/ become references to their manual pages.
#   cmake -DDOC=docs/x.md -DOUT=page.3 -DNAME=name -DSECTION=3 -DWHATIS="text"
#         -DVERSION=x.y.z -DLOWDOWN=lowdown -DPRECONV=preconv
#         "-DLINKS=doc=page(section),..." -P man.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${DOC} text)

# The title is the first line; the NAME section says the same for whatis.
string(FIND "${text}" "\n" eol)
math(EXPR eol "${eol} + 1")
string(SUBSTRING "${text}" ${eol} -1 text)

string(REPLACE "," ";" links "${LINKS}")
foreach(link IN LISTS links)
  string(REGEX REPLACE "=.*" "" doc "${link}")
  string(REGEX REPLACE ".*=([^(]*)\\((.*)\\)" "**\\1**(\\2)" ref "${link}")
  # "[x.md](x.md)" reads as the reference alone, "[text](x.md)" as text and reference.
  string(REPLACE "[${doc}.md](${doc}.md)" "${ref}" text "${text}")
  string(REGEX REPLACE "\\[([^]\n]*)\\]\\(${doc}\\.md\\)" "\\1 (${ref})" text "${text}")
endforeach()

# Tables become lists: a row's first cell is the item, each other cell one
# paragraph under it, named by its column. tbl cannot fit four columns of
# prose and code into a terminal's width. The text is cut into lines with
# CMake's list separator and brackets kept out of the way.
string(REPLACE ";" "@ZK_SEMICOLON@" text "${text}")
string(REPLACE "[" "@ZK_OPEN@" text "${text}")
string(REPLACE "]" "@ZK_CLOSE@" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(text "")
set(fenced FALSE)
set(columns "")
foreach(line IN LISTS lines)
  if(line MATCHES "^```")
    if(fenced)
      set(fenced FALSE)
    else()
      set(fenced TRUE)
    endif()
  endif()
  if(fenced OR NOT line MATCHES "^\\|")
    set(columns "")
    string(APPEND text "${line}\n")
    continue()
  endif()
  string(REGEX REPLACE "^\\| *(.*[^ ]) *\\|$" "\\1" row "${line}")
  string(REGEX REPLACE " *\\| *" ";" cells "${row}")
  if(NOT columns)
    set(columns "${cells}")
    continue()
  endif()
  if(line MATCHES "^[-|: ]+$")
    continue()
  endif()
  list(LENGTH cells n)
  list(POP_FRONT cells item)
  string(APPEND text "\n${item}\n")
  set(i 1)
  foreach(cell IN LISTS cells)
    list(GET columns ${i} column)
    math(EXPR i "${i} + 1")
    if(cell STREQUAL "")
      continue()
    elseif(n EQUAL 2)
      string(APPEND text ": ${cell}\n")
    else()
      string(APPEND text ": *${column}*: ${cell}\n")
    endif()
  endforeach()
endforeach()
string(REPLACE "@ZK_SEMICOLON@" ";" text "${text}")
string(REPLACE "@ZK_OPEN@" "[" text "${text}")
string(REPLACE "@ZK_CLOSE@" "]" text "${text}")

get_filename_component(work ${OUT} DIRECTORY)
set(md ${OUT}.md)
file(WRITE ${md} "${text}")
string(TOUPPER "${NAME}" title)
execute_process(
  COMMAND ${LOWDOWN} -s -tman --parse-no-metadata -M "title=${title}" -M "section=${SECTION}"
          -M "source=zk ${VERSION}" -M "shiftheadinglevelby=-1" ${md}
  OUTPUT_FILE ${OUT}.roff RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "lowdown failed on ${DOC}")
endif()
# Characters outside ASCII as groff's escapes, so that any formatter reads them.
execute_process(COMMAND ${PRECONV} -e utf-8 ${OUT}.roff OUTPUT_VARIABLE roff RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "preconv failed on ${OUT}.roff")
endif()
file(REMOVE ${md} ${OUT}.roff)

# preconv's own line marker and lowdown's editor comment go; the first line
# tells man to run tbl for the tables.
string(REGEX REPLACE "^\\.lf [^\n]*\n" "" roff "${roff}")
string(REGEX REPLACE "^\\.\\\\\"[^\n]*\n" "" roff "${roff}")
# Every hyphen as the minus sign \- that formatters print as the ASCII
# character, so that options and code copied from the page work.
string(REPLACE "\\-" "@ZK_MINUS@" roff "${roff}")
string(REPLACE "-" "\\-" roff "${roff}")
string(REPLACE "@ZK_MINUS@" "\\-" roff "${roff}")
# Requests keep theirs: their numbers may be negative (".sp -1").
while(TRUE)
  string(REGEX REPLACE "(\n[.'][^\n]*)\\\\-" "\\1-" fixed "${roff}")
  if(fixed STREQUAL roff)
    break()
  endif()
  set(roff "${fixed}")
endwhile()
string(REPLACE "-" "\\-" whatis "${WHATIS}")
string(REPLACE "-" "\\-" name "${NAME}")
string(FIND "${roff}" ".TH " at)
string(SUBSTRING "${roff}" ${at} -1 rest)
string(FIND "${rest}" "\n" eol)
math(EXPR at "${at} + ${eol} + 1")
string(SUBSTRING "${roff}" 0 ${at} head)
string(SUBSTRING "${roff}" ${at} -1 rest)
set(roff "${head}.SH NAME\n${name} \\- ${whatis}\n.SH DESCRIPTION\n${rest}")
file(WRITE ${OUT} "'\\\" t\n${roff}")
