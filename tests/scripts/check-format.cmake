# SPDX-License-Identifier: MIT
# Every C and C++ source of the project stands as its .clang-format has it.
# One named clang-format gives the verdict, as versions format some
# constructs differently; where it is missing the check is skipped, saying so.
#   -DCLANG_FORMAT=... -DSOURCE_DIR=...
if(NOT CLANG_FORMAT)
  message("SKIP: no clang-format-19 on this machine, the one whose verdict counts")
  return()
endif()
set(sources "")
foreach(folder IN ITEMS bench broken-pipe caller cpu-fingerprint handshake machine-id macos-sdk
                        node platform-uuid tests)
  file(GLOB_RECURSE found "${SOURCE_DIR}/${folder}/*.c" "${SOURCE_DIR}/${folder}/*.cpp"
       "${SOURCE_DIR}/${folder}/*.h")
  list(APPEND sources ${found})
endforeach()
list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "no source found under ${SOURCE_DIR}")
endif()
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${sources}
  WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE failed ERROR_VARIABLE err)
if(failed)
  string(REGEX MATCHALL "[^\n]+: error: code should be clang-formatted" lines "${err}")
  string(REGEX REPLACE ":[0-9]+:[0-9]+: error: code should be clang-formatted" "" files "${lines}")
  list(REMOVE_DUPLICATES files)
  string(REPLACE ";" "\n  " files "${files}")
  message(FATAL_ERROR "not formatted as .clang-format has it (run ${CLANG_FORMAT} -i on them):\n  ${files}")
endif()
message(STATUS "${count} sources formatted as .clang-format has it")
