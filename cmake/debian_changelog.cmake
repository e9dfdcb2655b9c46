# Writes the Debian changelog of the package from CHANGELOG.md.
#
#   cmake -DINPUT=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=kestrune -DVERSION=1.2
#         -DMAINTAINER="Name <address>" -P debian_changelog.cmake
#
# Every "## VERSION - YYYY-MM-DD" heading starts an entry; each "- " line starts one change
# and the lines indented below it continue it. Everything else is left out. The newest
# entry, the first, must be the version being built.
cmake_minimum_required(VERSION 3.25)

# "Tue, 15 Dec 2026 12:00:00 +0000" for a date YYYY-MM-DD.
function(rfc2822_date date out)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "${INPUT}: \"${date}\" is not a date YYYY-MM-DD")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  set(day ${CMAKE_MATCH_3})
  # The day of the week by Sakamoto's method, 0 for Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekdayName)
  list(GET months ${index} monthName)
  set(${out} "${weekdayName}, ${day} ${monthName} ${year} 12:00:00 +0000" PARENT_SCOPE)
endfunction()

file(STRINGS ${INPUT} lines ENCODING UTF-8)
set(text "")
set(trailer "")
foreach(line IN LISTS lines)
  string(REPLACE "`" "" line "${line}")
  if(line MATCHES "^## +([^ ]+) +- +(.+)$")
    set(version ${CMAKE_MATCH_1})
    rfc2822_date("${CMAKE_MATCH_2}" date)
    if(trailer STREQUAL "" AND NOT version STREQUAL VERSION)
      message(FATAL_ERROR "${INPUT}: the newest entry is ${version}, not ${VERSION}")
    endif()
    string(APPEND text "${trailer}${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${MAINTAINER}  ${date}\n\n")
  elseif(trailer STREQUAL "")
    continue()
  elseif(line MATCHES "^- (.*)$")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  +(.*)$")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
if(trailer STREQUAL "")
  message(FATAL_ERROR "${INPUT}: no entry \"## VERSION - DATE\"")
endif()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
file(WRITE ${OUTPUT} "${text}${trailer}")
