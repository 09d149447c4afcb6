# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# A tree given no key and no host tree makes its own, from the random source:
# two such trees hold two keys, each in the ranges that keep every challenge
# from -65536 to 65535 agreed, and the kit holds the tree's. A tree
# beside one of them, given none, takes that host tree's key. Made alone
# many times over, every key keeps the band [-2^16, 2^16) and warns of nothing.
#   -DSOURCE_DIR= -DWORK_DIR=
#   (-DMAKE_ONE=ON: make one key in this process and print it with its band)
if(MAKE_ONE)
  set(MACHINE_ID_HOST_BUILD_DIR "${WORK_DIR}/none" CACHE PATH "")
  include("${SOURCE_DIR}/cmake/handshake-constants.cmake")
  message(STATUS "key ${HANDSHAKE_FIRST_MASK} ${HANDSHAKE_MULTIPLIER} ${HANDSHAKE_SECOND_MASK} "
                 "${HANDSHAKE_ADDEND} band ${MACHINE_ID_KEY_BAND_BITS}")
  return()
endif()
set(names HANDSHAKE_FIRST_MASK HANDSHAKE_MULTIPLIER HANDSHAKE_SECOND_MASK HANDSHAKE_ADDEND)
set(lowest 0 1 0 1)
set(highest 65535 16384 16777215 16777215)
file(REMOVE_RECURSE "${WORK_DIR}")

function(configure tree host)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/${tree}"
                          -DMACHINE_ID_BUILD_TESTS=OFF "-DMACHINE_ID_HOST_BUILD_DIR=${WORK_DIR}/${host}"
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

# One key's chance to keep the band by luck under a range four times too wide
# is below 1/4: 32 of them leave a widened range no chance.
set(problems "")
foreach(i RANGE 1 32)
  execute_process(COMMAND "${CMAKE_COMMAND}" -DMAKE_ONE=ON "-DSOURCE_DIR=${SOURCE_DIR}"
                          "-DWORK_DIR=${WORK_DIR}" -P "${CMAKE_CURRENT_LIST_FILE}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE failed)
  if(failed OR NOT err STREQUAL "" OR NOT out MATCHES "key ([0-9 ]+) band ([0-9-]+)")
    message(FATAL_ERROR "making a key failed or warned:\n${out}${err}")
  endif()
  if(CMAKE_MATCH_2 LESS 16)
    string(APPEND problems "\nmade key ${CMAKE_MATCH_1} has the band 2^${CMAKE_MATCH_2}, below 2^16")
  endif()
endforeach()

configure(first none)
configure(second none)
configure(beside first)

foreach(tree first second)
  foreach(name value low high IN ZIP_LISTS names key_${tree} lowest highest)
    if(NOT value MATCHES "^[0-9]+$" OR value LESS low OR value GREATER high)
      string(APPEND problems "\n${tree}: ${name} is '${value}', not from ${low} to ${high}")
    endif()
  endforeach()
  file(READ "${WORK_DIR}/${tree}/caller/key/machine_id_key.h" header)
  list(GET key_${tree} 2 second_mask)
  if(NOT header MATCHES "MACHINE_ID_SECOND_MASK ${second_mask}u")
    string(APPEND problems "\n${tree}: the key header does not hold the tree's key")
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
message(STATUS "32 keys made with the band kept; two trees made two keys in range; the tree beside one took its key")
