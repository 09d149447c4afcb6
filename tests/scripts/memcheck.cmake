# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# Each run under memcheck: no error, not one byte left allocated and no
# descriptor left open at exit but the three standard ones. The run starts
# with only those three, whatever the test runner leaves open: some valgrind
# versions count every inherited descriptor as the program's leak, others
# count none, and neither is what the program itself did. The report goes to
# stderr, where the program writes nothing, so that no log file is open.
#   -DVALGRIND= -DTOOL= -DMACHINE_ID= -DCHALLENGE= -DWORK_DIR=
include("${CMAKE_CURRENT_LIST_DIR}/pair.cmake")
handshake_pair("${MACHINE_ID}" "${CHALLENGE}" ACCEPTED REFUSED)
file(MAKE_DIRECTORY "${WORK_DIR}")
foreach(run REFUSED ACCEPTED)
  set(args ${${run}})
  set(log "${WORK_DIR}/memcheck-${run}.log")
  execute_process(
    COMMAND bash -c "for fd in /proc/$$/fd/*; do n=\${fd##*/}; [ \"$n\" -gt 2 ] && eval \"exec $n>&-\"; done; exec \"$@\""
            only-standard-descriptors
            "${VALGRIND}" --tool=memcheck --error-exitcode=99 --leak-check=full
            --show-leak-kinds=all --errors-for-leak-kinds=all --track-fds=yes
            --log-fd=2 "${TOOL}" ${args}
    OUTPUT_QUIET ERROR_FILE "${log}" RESULT_VARIABLE status)
  file(READ "${log}" report)
  if(NOT status EQUAL 0 OR NOT report MATCHES "ERROR SUMMARY: 0 errors"
     OR NOT report MATCHES "All heap blocks were freed|no leaks are possible"
     OR NOT report MATCHES "FILE DESCRIPTORS: 3 open \\(3 std\\) at exit")
    message(FATAL_ERROR "${TOOL} ${args} (${run}), status ${status}:\n${report}")
  endif()
  message(STATUS "${run}: 0 errors, all heap blocks freed, no descriptor left open")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
