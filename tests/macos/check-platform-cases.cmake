# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# The macOS program's own code, run through the Mach-O runner against the
# fake I/O Kit: what it writes for each state of the registry, no memory
# error, and no memory kept from one call to the next.
#   -DRUNNER= -DPROGRAM= -DMACHINE_ID= -DVALGRIND= -DSUPPRESSIONS= -DWORK_DIR=
include("${CMAKE_CURRENT_LIST_DIR}/../scripts/pair.cmake")
handshake_pair("${MACHINE_ID}" 77 accepted refused)
file(MAKE_DIRECTORY "${WORK_DIR}")
set(failures "")

# name | environment | pair | expected stdout
set(cases
  "accepted|MACHO_FAKE_UUID=01234567-89AB-CDEF-0123-456789ABCDEF|accepted|01234567-89AB-CDEF-0123-456789ABCDEF"
  "refused|MACHO_FAKE_UUID=01234567-89AB-CDEF-0123-456789ABCDEF|refused|"
  "not_ascii|MACHO_FAKE_UUID=café|accepted|"  # é: two bytes above 127
  "no_property|MACHO_FAKE_IOKIT=no-property|accepted|"
  "no_entry|MACHO_FAKE_IOKIT=no-entry|accepted|")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 setting)
  list(GET case 2 pair)
  list(LENGTH case fields)
  set(expected "")
  if(fields GREATER 3)
    list(GET case 3 expected)
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "${setting}" "${RUNNER}" "${PROGRAM}" ${${pair}}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT out STREQUAL expected OR NOT err STREQUAL "" OR NOT status EQUAL 0)
    string(APPEND failures "\n${name}: stdout [${out}] (expected [${expected}]), stderr [${err}], status ${status}")
  endif()
endforeach()

# Memcheck over an accepted and a refused call.
foreach(pair accepted refused)
  set(log "${WORK_DIR}/memcheck-${pair}.log")
  execute_process(
    COMMAND "${VALGRIND}" --tool=memcheck --error-exitcode=99 "--suppressions=${SUPPRESSIONS}"
            "--log-file=${log}" "${RUNNER}" "${PROGRAM}" ${${pair}}
    OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(READ "${log}" report)
    string(APPEND failures "\nmemcheck, ${pair} call, status ${status}:\n${report}")
  endif()
endforeach()

# The heap in use after 1 and after 100 calls in one process: what the
# runtime sets up once is in both; what one call keeps would be 99 times more.
foreach(calls 1 100)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "MACHO_RUNNER_HEAP=${WORK_DIR}/heap-${calls}"
            "${RUNNER}" --calls ${calls} "${PROGRAM}" ${accepted}
    OUTPUT_QUIET RESULT_VARIABLE status)
  file(STRINGS "${WORK_DIR}/heap-${calls}" heap_${calls})
endforeach()
math(EXPR grown "${heap_100} - ${heap_1}")
if(grown GREATER 512)
  string(APPEND failures "\n100 calls keep ${grown} bytes more than 1 call (${heap_1} -> ${heap_100})")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "every registry state as expected; memcheck clean; 100 calls keep ${grown} bytes more than 1")
