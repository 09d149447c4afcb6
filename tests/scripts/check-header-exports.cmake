# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# Each shared library's export list (caller/shared.cmake, which the export
# checks hold the files to) is exactly the functions its header declares
# (MACHINE_ID_CALL name), the wide forms on Windows alone: none of the
# header's calls is missing, and no call the header no longer has (a
# compiled-key call that became machine_id_caller.h's) is exported.
#   -DHEADERS=machine_id_query.h,machine_id_derived.h -DEXPORTS=names;...|names;...
#   -DWINDOWS=ON|OFF
string(REPLACE "," ";" headers "${HEADERS}")
string(REPLACE "|" ";" lists "${EXPORTS}")
set(problems "")
foreach(header IN LISTS headers)
  list(POP_FRONT lists exports)
  string(REPLACE "," ";" exports "${exports}")
  file(READ "${header}" text)
  string(REGEX MATCHALL "MACHINE_ID_CALL[ \n]+machine_id_[a-z_0-9]+\\(" declared "${text}")
  list(TRANSFORM declared REPLACE "^MACHINE_ID_CALL[ \n]+([a-z_0-9]+)\\($" "\\1")
  if(NOT WINDOWS)
    list(FILTER declared EXCLUDE REGEX "_w$")
  endif()
  list(SORT declared)
  list(SORT exports)
  if(NOT declared STREQUAL exports)
    string(APPEND problems "\n  ${header} declares ${declared}\n  its library exports ${exports}")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "export lists and headers disagree:${problems}")
endif()
message(STATUS "the export lists are the headers' functions")
