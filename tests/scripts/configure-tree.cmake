# SPDX-License-Identifier: MIT
# configure(<what> <cmake options>...): configures a tree of the project
# without its tests, or stops naming what; out holds what CMake wrote.
function(configure what)
  execute_process(COMMAND "${CMAKE_COMMAND}" ${ARGN} -DMACHINE_ID_BUILD_TESTS=OFF
    RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    message(FATAL_ERROR "configuring ${what} failed:\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()
