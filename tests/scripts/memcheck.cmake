# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# Each run under memcheck: no error and not one byte left allocated at exit.
#   -DVALGRIND= -DTOOL= -DMACHINE_ID= -DCHALLENGE= -DWORK_DIR=
include("${CMAKE_CURRENT_LIST_DIR}/pair.cmake")
handshake_pair("${MACHINE_ID}" "${CHALLENGE}" ACCEPTED REFUSED)
file(MAKE_DIRECTORY "${WORK_DIR}")
foreach(run REFUSED ACCEPTED)
  set(args ${${run}})
  set(log "${WORK_DIR}/memcheck-${run}.log")
  execute_process(
    COMMAND "${VALGRIND}" --tool=memcheck --error-exitcode=99 --leak-check=full
            --show-leak-kinds=all --errors-for-leak-kinds=all --track-fds=yes
            "--log-file=${log}" "${TOOL}" ${args}
    OUTPUT_QUIET RESULT_VARIABLE status)
  file(READ "${log}" report)
  if(NOT status EQUAL 0 OR NOT report MATCHES "ERROR SUMMARY: 0 errors"
     OR NOT report MATCHES "All heap blocks were freed|no leaks are possible")
    message(FATAL_ERROR "${TOOL} ${args} (${run}), status ${status}:\n${report}")
  endif()
  message(STATUS "${run}: 0 errors, all heap blocks freed")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
