# SPDX-License-Identifier: MIT
# The Linux add-on's oldest C library: no symbol it takes from glibc is of a
# version past 2.28, the oldest Node's own Linux builds need. Skips, saying
# why, where the tree for the oldest glibc was not built.
#   cmake -DOBJDUMP=... -DADDON=... -P check-oldest-glibc.cmake
if(NOT EXISTS "${ADDON}")
  message("SKIP: no add-on built against Debian 11 at ${ADDON} (node/prerequisites, as root)")
  return()
endif()
execute_process(COMMAND "${OBJDUMP}" -T "${ADDON}" OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -T ${ADDON} failed")
endif()
string(REGEX MATCHALL "GLIBC_[0-9.]+" versions "${symbols}")
list(REMOVE_DUPLICATES versions)
if(NOT versions)
  message(FATAL_ERROR "no glibc symbol in ${ADDON}: not the dynamic symbols of a Linux add-on")
endif()
foreach(version IN LISTS versions)
  string(REPLACE "GLIBC_" "" number "${version}")
  if(number VERSION_GREATER 2.28)
    string(REGEX MATCHALL "[^\n]*${version}[^\n]*" lines "${symbols}")
    list(JOIN lines "\n" lines)
    message(FATAL_ERROR "${ADDON} needs glibc ${number}, past 2.28:\n${lines}")
  endif()
endforeach()
message(STATUS "glibc versions: ${versions}")
