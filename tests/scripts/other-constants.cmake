# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# Tools configured with another key accept exactly that key's responses, and
# no longer the responses of this tree's key.
#   -DSOURCE_DIR= -DWORK_DIR= -DRUNNER= -DMACHINE_ID=machine-id of this tree
#   -DTOOLS=the tree's helpers (tests/tools.cmake): a line "name form writes" each
set(key 1000 30011 654321 42)  # first mask, multiplier, second mask, addend
list(GET key 0 fm)
list(GET key 1 mul)
list(GET key 2 sm)
list(GET key 3 add)
include("${CMAKE_CURRENT_LIST_DIR}/build-tree.cmake")
build_tools("${SOURCE_DIR}" "${WORK_DIR}" -DCMAKE_BUILD_TYPE=Release
  -DHANDSHAKE_FIRST_MASK=${fm} -DHANDSHAKE_MULTIPLIER=${mul}
  -DHANDSHAKE_SECOND_MASK=${sm} -DHANDSHAKE_ADDEND=${add})

file(STRINGS "${TOOLS}" tools)
include("${CMAKE_CURRENT_LIST_DIR}/pair.cmake")
handshake_pair("${MACHINE_ID}" 1234 pair unused)
foreach(tool IN LISTS tools)
  string(REPLACE " " ";" tool "${tool}")
  list(GET tool 0 name)
  list(GET tool 1 form)
  list(GET tool 2 identifier)
  set(program "${WORK_DIR}/${name}/${name}")
  execute_process(
    COMMAND "${RUNNER}" --tool=${program} --form=${form} --identifier=${identifier}
            --constants=${fm},${mul},${sm},${add} --gtest_filter=handshake/*
    RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    message(FATAL_ERROR "${name} with the other key:\n${out}")
  endif()
  execute_process(COMMAND "${program}" ${pair} OUTPUT_VARIABLE out RESULT_VARIABLE status)
  if(NOT out STREQUAL "" OR NOT status EQUAL 0)
    message(FATAL_ERROR "${name} with the other key accepted this tree's key's pair ${pair}")
  endif()
  message(STATUS "${name}: accepts the other key's responses, refuses this tree's key's")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
