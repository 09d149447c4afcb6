# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# One slice of the macOS program, its own code run through the Mach-O runner
# of its architecture against the fake I/O Kit: what it writes for each
# state of the registry, eagerly bound as lazily; which imports its own stub
# helper binds on first call, and in which order; no memory kept from one
# call to the next; and, given VALGRIND, no memory error.
#   -DRUNNER= -DPROGRAM= -DARCH= -DMACHINE_ID= [-DVALGRIND= -DSUPPRESSIONS=] -DWORK_DIR=
include("${CMAKE_CURRENT_LIST_DIR}/../scripts/pair.cmake")
handshake_pair("${MACHINE_ID}" 77 accepted refused)
file(MAKE_DIRECTORY "${WORK_DIR}")
set(failures "")
set(timeout 60)  # seconds for one run: a runner that hangs fails

# name | runner option | environment | pair | expected stdout
set(uuid 01234567-89AB-CDEF-0123-456789ABCDEF)
set(cases
  "accepted||MACHO_FAKE_UUID=${uuid}|accepted|${uuid}"
  "refused||MACHO_FAKE_UUID=${uuid}|refused|"
  "not_ascii||MACHO_FAKE_UUID=café|accepted|"  # é: two bytes above 127
  "no_property||MACHO_FAKE_IOKIT=no-property|accepted|"
  "no_entry||MACHO_FAKE_IOKIT=no-entry|accepted|"
  "accepted_eager|--eager|MACHO_FAKE_UUID=${uuid}|accepted|${uuid}"
  "refused_eager|--eager|MACHO_FAKE_UUID=${uuid}|refused|")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 option)
  list(GET case 2 setting)
  list(GET case 3 pair)
  list(LENGTH case fields)
  set(expected "")
  if(fields GREATER 4)
    list(GET case 4 expected)
  endif()
  set(binds "${WORK_DIR}/lazy-binds-${name}")
  string(REGEX MATCH "^([^=]*)=(.*)$" _ "${setting}")
  set(ENV{${CMAKE_MATCH_1}} "${CMAKE_MATCH_2}")
  set(ENV{MACHO_RUNNER_LAZY_BINDS} "${binds}")
  execute_process(COMMAND "${RUNNER}" ${option} "${PROGRAM}" ${${pair}} TIMEOUT ${timeout}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  unset(ENV{${CMAKE_MATCH_1}})
  unset(ENV{MACHO_RUNNER_LAZY_BINDS})
  if(NOT out STREQUAL expected OR NOT err STREQUAL "" OR NOT status EQUAL 0)
    string(APPEND failures "\n${name}: stdout [${out}] (expected [${expected}]), stderr [${err}], status ${status}")
  endif()
  set(lazy_binds_${name} "")
  if(EXISTS "${binds}")
    file(STRINGS "${binds}" lazy_binds_${name})
  endif()
endforeach()

# Lazily, each import is bound once, on its first call: an accepted call
# binds the platform's operations in the order it first uses them; a refused
# one binds only what the handshake needs. Eagerly, nothing is left to bind.
set(platform_order _objc_msgSend _IORegistryEntryFromPath _IORegistryEntryGetProperty
                   _IOObjectRelease _fputs)
set(bound "${lazy_binds_accepted}")
list(REMOVE_DUPLICATES bound)
if(NOT bound STREQUAL lazy_binds_accepted)
  string(APPEND failures "\nan import bound lazily more than once: ${lazy_binds_accepted}")
endif()
set(last -1)
foreach(symbol IN LISTS platform_order)
  list(FIND lazy_binds_accepted ${symbol} at)
  if(at LESS_EQUAL last)
    string(APPEND failures "\naccepted call: ${symbol} not bound after ${platform_order} before it: ${lazy_binds_accepted}")
  endif()
  set(last ${at})
endforeach()
if(NOT lazy_binds_refused)
  string(APPEND failures "\nrefused call: nothing bound lazily")
endif()
foreach(symbol IN LISTS platform_order)
  if(symbol IN_LIST lazy_binds_refused)
    string(APPEND failures "\nrefused call: ${symbol} bound: ${lazy_binds_refused}")
  endif()
endforeach()
if(lazy_binds_accepted_eager OR lazy_binds_refused_eager)
  string(APPEND failures "\nbound lazily though eager: ${lazy_binds_accepted_eager} ${lazy_binds_refused_eager}")
endif()

# Memcheck over an accepted and a refused call.
if(VALGRIND)
  foreach(pair accepted refused)
    set(log "${WORK_DIR}/memcheck-${pair}.log")
    execute_process(
      COMMAND "${VALGRIND}" --tool=memcheck --error-exitcode=99 "--suppressions=${SUPPRESSIONS}"
              "--log-file=${log}" "${RUNNER}" "${PROGRAM}" ${${pair}}
      TIMEOUT ${timeout} OUTPUT_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      file(READ "${log}" report)
      string(APPEND failures "\nmemcheck, ${pair} call, status ${status}:\n${report}")
    endif()
  endforeach()
  set(memcheck "memcheck clean")
else()
  set(memcheck "no memcheck")
endif()

# The heap in use after 1 and after 100 calls in one process: what the
# runtime sets up once is in both; what one call keeps would be 99 times more.
foreach(calls 1 100)
  file(REMOVE "${WORK_DIR}/heap-${calls}")
  set(ENV{MACHO_RUNNER_HEAP} "${WORK_DIR}/heap-${calls}")
  execute_process(COMMAND "${RUNNER}" --calls ${calls} "${PROGRAM}" ${accepted}
    TIMEOUT ${timeout} OUTPUT_QUIET RESULT_VARIABLE status)
  unset(ENV{MACHO_RUNNER_HEAP})
  if(NOT status EQUAL 0 OR NOT EXISTS "${WORK_DIR}/heap-${calls}")
    message(FATAL_ERROR "${failures}\n${calls} calls in one process: status ${status}, no heap figure")
  endif()
  file(STRINGS "${WORK_DIR}/heap-${calls}" heap_${calls})
endforeach()
math(EXPR grown "${heap_100} - ${heap_1}")
if(grown GREATER 512)
  string(APPEND failures "\n100 calls keep ${grown} bytes more than 1 call (${heap_1} -> ${heap_100})")
endif()

if(failures)
  message(FATAL_ERROR "${ARCH}:${failures}")
endif()
list(JOIN lazy_binds_accepted " " bound)
message(STATUS "${ARCH}: every registry state as expected, eagerly as lazily; bound on first "
               "call: ${bound}; ${memcheck}; 100 calls keep ${grown} bytes more than 1")
