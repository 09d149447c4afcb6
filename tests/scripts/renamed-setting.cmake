# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# A setting's old name (HOST_BUILD_DIR for MACHINE_ID_HOST_BUILD_DIR), at top
# level: given on a reconfigure, it replaces the value the new name had, and
# leaves the cache; given empty, it leaves the new name its default, without
# a word. Inside a parent project the old name is the parent's own setting:
# left as it is, without a word.
#   -DSOURCE_DIR= -DWORK_DIR= -DKEY=first mask,multiplier,second mask,addend
set(names HANDSHAKE_FIRST_MASK HANDSHAKE_MULTIPLIER HANDSHAKE_SECOND_MASK HANDSHAKE_ADDEND)
string(REPLACE "," ";" key "${KEY}")
set(key_options "")
set(parent_lines "")
foreach(name value IN ZIP_LISTS names key)
  list(APPEND key_options "-D${name}=${value}")
  string(APPEND parent_lines "set(${name} ${value})\n")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
set(problems "")

include("${CMAKE_CURRENT_LIST_DIR}/configure-tree.cmake")

# The cache entry name of tree as "value", or "(none)".
function(entry tree name result)
  file(STRINGS "${tree}/CMakeCache.txt" lines REGEX "^${name}:[A-Z]+=")
  set(value "(none)")
  if(lines)
    string(REGEX REPLACE "^[^=]*=" "" value "${lines}")
  endif()
  set(${result} "${value}" PARENT_SCOPE)
endfunction()

# The old name on a reconfigure takes the place of the new one's value.
set(tree "${WORK_DIR}/reconfigured")
configure("with the new name" -S "${SOURCE_DIR}" -B "${tree}" ${key_options}
  "-DMACHINE_ID_HOST_BUILD_DIR=${WORK_DIR}/new")
configure("again with the old name" -S "${SOURCE_DIR}" -B "${tree}" "-DHOST_BUILD_DIR=${WORK_DIR}/old")
entry("${tree}" MACHINE_ID_HOST_BUILD_DIR new_value)
entry("${tree}" HOST_BUILD_DIR old_value)
string(REGEX MATCHALL "HOST_BUILD_DIR is deprecated" said "${out}")
list(LENGTH said said)
if(NOT new_value STREQUAL "${WORK_DIR}/old" OR NOT old_value STREQUAL "(none)" OR NOT said EQUAL 1)
  string(APPEND problems "\nthe old name given on a reconfigure: the new name holds "
    "[${new_value}], the old [${old_value}], said ${said} times:\n${out}")
endif()

# An empty old entry: the new name keeps its default.
set(tree "${WORK_DIR}/empty")
configure("with an empty old name" -S "${SOURCE_DIR}" -B "${tree}" ${key_options} "-DHOST_BUILD_DIR=")
entry("${tree}" MACHINE_ID_HOST_BUILD_DIR new_value)
entry("${tree}" HOST_BUILD_DIR old_value)
get_filename_component(default "${SOURCE_DIR}/build/host" ABSOLUTE)
get_filename_component(new_value "${new_value}" ABSOLUTE)  # the default as the cache words it
if(NOT new_value STREQUAL default OR NOT old_value STREQUAL "(none)" OR out MATCHES "deprecated")
  string(APPEND problems "\nan empty old name: the new name holds [${new_value}], not "
    "[${default}]; the old [${old_value}]:\n${out}")
endif()

# A parent's own HOST_BUILD_DIR.
set(parent "${WORK_DIR}/parent-source")
file(WRITE "${parent}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)\n"
  "project(parent LANGUAGES C CXX)\n${parent_lines}"
  "add_subdirectory(\"${SOURCE_DIR}\" machine-id-helpers)\n")
set(tree "${WORK_DIR}/parent")
configure("a parent with a HOST_BUILD_DIR of its own" -S "${parent}" -B "${tree}"
  "-DHOST_BUILD_DIR=${WORK_DIR}/parents")
entry("${tree}" MACHINE_ID_HOST_BUILD_DIR new_value)
entry("${tree}" HOST_BUILD_DIR old_value)
if(NOT old_value STREQUAL "${WORK_DIR}/parents" OR new_value STREQUAL old_value
   OR out MATCHES "deprecated")
  string(APPEND problems "\na parent's own HOST_BUILD_DIR: it holds [${old_value}], the new "
    "name [${new_value}]:\n${out}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
if(problems)
  message(FATAL_ERROR "a renamed setting is not handled as it should be:${problems}")
endif()
message(STATUS "the old name taken on a reconfigure, an empty one dropped, a parent's left alone")
