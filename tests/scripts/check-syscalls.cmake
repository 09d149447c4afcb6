# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# What each tool asks of the kernel, against a do-nothing program built and
# linked the same way. A refusal must make exactly the start-up and exit
# calls of that program; an acceptance may open only the identifier's sources
# and never reads stdin.
#   -DSTRACE= -DBASELINE= -DTOOL= -DMACHINE_ID= -DCHALLENGE= -DMAY_OPEN=a,b -DWORK_DIR=

function(trace out_names out_opens out_reads_stdin)
  set(log "${WORK_DIR}/trace.log")
  execute_process(COMMAND "${STRACE}" -qq -o "${log}" ${ARGN} OUTPUT_QUIET RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strace ${ARGN} failed: ${failed}")
  endif()
  file(READ "${log}" text)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(names "")
  set(opens "")
  set(stdin_read FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([a-z0-9_]+)\\(")
      set(name "${CMAKE_MATCH_1}")
      list(APPEND names "${name}")
      if(name MATCHES "^open" AND line MATCHES "^[a-z0-9_]+\\([^\"]*\"([^\"]*)\"")
        list(APPEND opens "${CMAKE_MATCH_1}")
      endif()
      if(name MATCHES "^(read|readv|pread64|preadv|preadv2)$" AND line MATCHES "^[a-z0-9]+\\(0,")
        set(stdin_read TRUE)
      endif()
    endif()
  endforeach()
  set(${out_names} "${names}" PARENT_SCOPE)
  set(${out_opens} "${opens}" PARENT_SCOPE)
  set(${out_reads_stdin} "${stdin_read}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY "${WORK_DIR}")
include("${CMAKE_CURRENT_LIST_DIR}/pair.cmake")
handshake_pair("${MACHINE_ID}" "${CHALLENGE}" accepted refused)
string(REPLACE "," ";" may_open "${MAY_OPEN}")

trace(base_names base_opens base_stdin "${BASELINE}" ${refused})
trace(refused_names refused_opens refused_stdin "${TOOL}" ${refused})
if(NOT refused_names STREQUAL base_names)
  message(FATAL_ERROR "after a refusal ${TOOL} made other calls than start-up and exit:\n"
                      "  tool:     ${refused_names}\n  baseline: ${base_names}")
endif()

trace(accepted_names accepted_opens accepted_stdin "${TOOL}" ${accepted})
set(extra_opens "${accepted_opens}")
list(REMOVE_ITEM extra_opens ${base_opens})
set(unexpected "${extra_opens}")
if(may_open)
  list(REMOVE_ITEM unexpected ${may_open})
endif()
if(unexpected OR accepted_stdin OR base_stdin)
  message(FATAL_ERROR "after an acceptance ${TOOL} opened [${unexpected}] beyond start-up "
                      "(allowed: [${may_open}]), read stdin: ${accepted_stdin}")
endif()
list(LENGTH refused_names n)
message(STATUS "refused: the ${n} calls of start-up and exit; accepted: opened [${extra_opens}] beyond start-up")
file(REMOVE_RECURSE "${WORK_DIR}")
