# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# This tree's tests use programs of the host tree: both must hold one key, or
# every comparison between them fails for a reason no output names.
#   -DHOST_CACHE=.../CMakeCache.txt -DKEY=first_mask,multiplier,second_mask,addend
#   [-DPRESET=name of the other tree's preset, host by default]
if(NOT PRESET)
  set(PRESET host)
endif()
set(names HANDSHAKE_FIRST_MASK HANDSHAKE_MULTIPLIER HANDSHAKE_SECOND_MASK HANDSHAKE_ADDEND)
if(NOT EXISTS "${HOST_CACHE}")
  message(FATAL_ERROR "no ${PRESET} build at ${HOST_CACHE}: configure and build the ${PRESET} preset first")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/handshake-key-of-tree.cmake")
handshake_key_of_tree("${HOST_CACHE}" host_)
string(REPLACE "," ";" key "${KEY}")
set(ours "")
set(theirs "")
set(differs FALSE)
foreach(name value IN ZIP_LISTS names key)
  list(APPEND ours "${name}=${value}")
  list(APPEND theirs "${name}=${host_${name}}")
  if(NOT value STREQUAL host_${name})
    set(differs TRUE)
  endif()
endforeach()
string(REPLACE ";" " " ours "${ours}")
string(REPLACE ";" " " theirs "${theirs}")
if(differs)
  message(FATAL_ERROR "this tree's key and the ${PRESET} tree's differ:\n"
                      "  this tree: ${ours}\n  ${PRESET} tree: ${theirs} (${HOST_CACHE})\n"
                      "configure both with the same -DHANDSHAKE_* values")
endif()
message(STATUS "same key as the ${PRESET} tree: ${ours}")
