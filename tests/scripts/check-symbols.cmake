# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# Every external symbol the caller's libraries define carries the project's
# prefix (after the platform's decoration: i386 Windows and Mach-O prefix C
# names with an underscore), so that no name of a calling program can
# replace one of the library's, or clash with it.
#   -DNM= -DLIBRARY=library,... [-DDECORATION=_] [-DARCHS=x86_64,arm64: each slice of a universal file]
string(REPLACE "," ";" ARCHS "${ARCHS}")
string(REPLACE "," ";" libraries "${LIBRARY}")
if(NOT ARCHS)
  set(ARCHS -)  # a file of one architecture
endif()
foreach(LIBRARY IN LISTS libraries)
  set(problems "")
  set(count 0)
  foreach(arch IN LISTS ARCHS)
    set(arch_option "")
    if(NOT arch STREQUAL "-")
      set(arch_option "--arch=${arch}")
    endif()
    execute_process(COMMAND "${NM}" -g --defined-only -P ${arch_option} "${LIBRARY}"
      OUTPUT_VARIABLE listing ERROR_VARIABLE err RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${NM} ${arch_option} ${LIBRARY} failed:\n${err}")
    endif()
    string(REPLACE "\n" ";" listing "${listing}")
    foreach(line IN LISTS listing)
      # "name type [value [size]]"; a member's heading ends with a colon.
      if(line STREQUAL "" OR line MATCHES ":$")
        continue()
      endif()
      string(REGEX MATCH "^[^ ]+" name "${line}")
      math(EXPR count "${count} + 1")
      if(NOT name MATCHES "^${DECORATION}machine_id_")
        string(APPEND problems "\n  ${arch} ${line}")
      endif()
    endforeach()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${NM} listed no defined symbol in ${LIBRARY}")
  endif()
  if(problems)
    message(FATAL_ERROR "${LIBRARY} defines names without the ${DECORATION}machine_id_ prefix:${problems}")
  endif()
  message(STATUS "${count} external symbols of ${LIBRARY}, each ${DECORATION}machine_id_...")
endforeach()
