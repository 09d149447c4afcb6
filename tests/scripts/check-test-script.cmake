# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# scripts/test on a copy of the sources broken on purpose, once where CMake
# configures and once where the compiler builds: it must fail, show the
# failing step's own message and say where the whole log is. The copies
# share the tree's npm packages and Debian 11 root (NODE_DEPS) rather than
# fetch their own.
#   -DSOURCE_DIR= -DWORK_DIR= -DNODE_DEPS=
file(REMOVE_RECURSE "${WORK_DIR}")
file(GLOB entries LIST_DIRECTORIES true "${SOURCE_DIR}/*" "${SOURCE_DIR}/.clang-format")
list(FILTER entries EXCLUDE REGEX "/(build|\\.git)$")

set(problems "")
# name | file to break | line appended to it
foreach(case
    "configure|CMakeLists.txt|message(FATAL_ERROR \"broken on purpose at configure\")"
    "build|handshake/handshake.h|#error \"broken on purpose at build\"")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 file)
  list(GET case 2 line)
  set(copy "${WORK_DIR}/${name}")
  file(MAKE_DIRECTORY "${copy}")
  file(COPY ${entries} DESTINATION "${copy}")
  file(APPEND "${copy}/${file}" "\n${line}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env MACHINE_ID_TEST_PRESETS=host
            "MACHINE_ID_NODE_DEPS=${NODE_DEPS}" "${copy}/scripts/test"
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status TIMEOUT 600)
  if(status EQUAL 0)
    string(APPEND problems "\n${name}: scripts/test ended with status 0")
  endif()
  if(NOT out MATCHES "broken on purpose at ${name}")
    string(APPEND problems "\n${name}: the failing step's message is not shown")
  endif()
  if(NOT out MATCHES "whole log: ${copy}/build/test.log")
    string(APPEND problems "\n${name}: the whole log's place is not named")
  endif()
  if(problems)
    string(APPEND problems "\nits output:\n${out}")
    break()
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "a configure and a build that fail: scripts/test fails, shows why and names its log")
