# Writes the package's copyright file in Debian's machine-readable format from LICENSE.
#
#   cmake -DINPUT=LICENSE -DOUTPUT=copyright -DUPSTREAM_NAME=Kestrune -P debian_copyright.cmake
#
# LICENSE holds the MIT licence (Debian's name for it: Expat): a title line, the copyright
# line, then the licence text, which goes into the file indented, a blank line as " .".
cmake_minimum_required(VERSION 3.25)

file(READ ${INPUT} licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "${INPUT}: no line \"Copyright (c) YEAR HOLDER\" before the licence text")
endif()
set(holder ${CMAKE_MATCH_1})
set(text ${CMAKE_MATCH_2})
string(REGEX REPLACE "\n+$" "" text "${text}")
string(REPLACE "\n\n" "\n.\n" text "${text}")
string(REPLACE "\n" "\n " text "${text}")

file(WRITE ${OUTPUT}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${UPSTREAM_NAME}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  "\n"
  "License: Expat\n"
  " ${text}\n")
