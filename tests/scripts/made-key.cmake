# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# A tree given no key and no host tree makes its own, from the random source:
# two such trees hold two keys, each in the ranges that keep every challenge
# from -65536 to 65535 agreed, and the caller's kit holds the tree's. A tree
# beside one of them, given none, takes that host tree's key.
#   -DSOURCE_DIR= -DWORK_DIR=
set(names HANDSHAKE_FIRST_MASK HANDSHAKE_MULTIPLIER HANDSHAKE_SECOND_MASK HANDSHAKE_ADDEND)
set(lowest 0 1 0 1)
set(highest 65535 16384 16777215 16777215)
file(REMOVE_RECURSE "${WORK_DIR}")

function(configure tree host)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/${tree}"
                          -DMACHINE_ID_BUILD_TESTS=OFF "-DHOST_BUILD_DIR=${WORK_DIR}/${host}"
    RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    message(FATAL_ERROR "configuring ${tree} failed:\n${out}")
  endif()
  file(STRINGS "${WORK_DIR}/${tree}/CMakeCache.txt" entries REGEX "^HANDSHAKE_[A-Z_]+:STRING=")
  set(key "")
  foreach(name IN LISTS names)
    string(REGEX MATCH "(^|;)${name}:STRING=([0-9]+)" _ "${entries}")
    list(APPEND key "${CMAKE_MATCH_2}")
  endforeach()
  set(key_${tree} "${key}" PARENT_SCOPE)
endfunction()

configure(first none)
configure(second none)
configure(beside first)

set(problems "")
foreach(tree first second)
  foreach(name value low high IN ZIP_LISTS names key_${tree} lowest highest)
    if(NOT value MATCHES "^[0-9]+$" OR value LESS low OR value GREATER high)
      string(APPEND problems "\n${tree}: ${name} is '${value}', not from ${low} to ${high}")
    endif()
  endforeach()
  file(READ "${WORK_DIR}/${tree}/caller/include/machine_id_key.h" header)
  list(GET key_${tree} 2 second_mask)
  if(NOT header MATCHES "MACHINE_ID_SECOND_MASK ${second_mask}u")
    string(APPEND problems "\n${tree}: the caller's key header does not hold the tree's key")
  endif()
endforeach()
if(key_first STREQUAL key_second)
  string(APPEND problems "\ntwo trees made the same key")
endif()
if(NOT key_beside STREQUAL key_first)
  string(APPEND problems "\nthe tree beside the first holds another key")
endif()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "two trees made two keys in range; the tree beside one took its key")
