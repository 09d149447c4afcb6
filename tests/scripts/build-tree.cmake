# SPDX-License-Identifier: MIT
# Configures and builds the tools alone (no tests) in a fresh tree, or stops.
function(build_tools source_dir tree)
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${source_dir}" -B "${tree}" -DBUILD_TESTING=OFF ${ARGN}
    OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE failed)
  if(NOT failed)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${tree}"
      OUTPUT_VARIABLE err ERROR_VARIABLE err RESULT_VARIABLE failed)
  endif()
  if(failed)
    message(FATAL_ERROR "building ${tree} (${ARGN}) failed:\n${err}")
  endif()
endfunction()
