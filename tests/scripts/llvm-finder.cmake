# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# The LLVM finder, run against fake llvm-N folders: the newest complete one
# wins, by number; an incomplete one is passed over; a folder named outright
# (under the new name or the deprecated old one) is taken only if it holds
# every tool, an empty one is refused.
#   -DSOURCE_DIR= -DWORK_DIR=
#   (-DFIND=ON: run the finder in this process and print the folder it took)
if(FIND)
  include("${SOURCE_DIR}/cmake/llvm-tools.cmake")
  message(STATUS "took ${LLVM_CLANG}")
  return()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
set(tools clang clang++ ld64.lld llvm-lipo llvm-nm llvm-ar llvm-ranlib
  llvm-install-name-tool)
# A root with every tool in each of the versions named, clang++ left out of
# the versions marked with a star.
function(fake_root root)
  foreach(version IN LISTS ARGN)
    string(REPLACE "*" "" number "${version}")
    set(bin "${WORK_DIR}/${root}/llvm-${number}/bin")
    file(MAKE_DIRECTORY "${bin}")
    foreach(tool IN LISTS tools)
      if(NOT (version MATCHES "\\*" AND tool STREQUAL "clang++"))
        file(WRITE "${bin}/${tool}" "#!/bin/sh\necho 'clang version ${number}.0.0'\n")
        file(CHMOD "${bin}/${tool}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
      endif()
    endforeach()
  endforeach()
endfunction()
fake_root(all 9 14 19)
fake_root(newest-incomplete 9 14 19*)
file(MAKE_DIRECTORY "${WORK_DIR}/empty")

# setting=value (given to the finder): the folder it must take, or refused
set(cases
  "MACHINE_ID_LLVM_ROOT=${WORK_DIR}/all:${WORK_DIR}/all/llvm-19/bin"
  "MACHINE_ID_LLVM_ROOT=${WORK_DIR}/newest-incomplete:${WORK_DIR}/newest-incomplete/llvm-14/bin"
  "MACHINE_ID_LLVM_TOOLS_DIR=${WORK_DIR}/all/llvm-9/bin:${WORK_DIR}/all/llvm-9/bin"
  "LLVM_TOOLS_DIR=${WORK_DIR}/all/llvm-14/bin:${WORK_DIR}/all/llvm-14/bin"
  "MACHINE_ID_LLVM_TOOLS_DIR=${WORK_DIR}/empty:refused"
  "MACHINE_ID_LLVM_TOOLS_DIR=${WORK_DIR}/newest-incomplete/llvm-19/bin:refused")
foreach(case IN LISTS cases)
  string(REGEX MATCH "^([^=]+)=([^:]+):(.*)$" _ "${case}")
  set(setting "${CMAKE_MATCH_1}")
  set(value "${CMAKE_MATCH_2}")
  set(wanted "${CMAKE_MATCH_3}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DFIND=ON "-DSOURCE_DIR=${SOURCE_DIR}"
                          "-D${setting}=${value}" -P "${CMAKE_CURRENT_LIST_FILE}"
    RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # CMake wraps a message's lines where the folder's length puts them.
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  if(wanted STREQUAL "refused")
    if(NOT failed OR NOT err MATCHES "lacks one of")
      message(FATAL_ERROR "${setting}=${value} was not refused:\n${out}${err}")
    endif()
  elseif(failed OR NOT out MATCHES "took ${wanted}/clang\n")
    message(FATAL_ERROR "${setting}=${value}: the finder did not take ${wanted}:\n${out}${err}")
  elseif(setting STREQUAL "LLVM_TOOLS_DIR" AND NOT err MATCHES "deprecated")
    message(FATAL_ERROR "the old LLVM_TOOLS_DIR was taken without a word:\n${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
list(LENGTH cases n)
message(STATUS "the LLVM finder took or refused the right folder in ${n} cases")
