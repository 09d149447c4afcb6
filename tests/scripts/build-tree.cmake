# SPDX-License-Identifier: MIT
# key_options(<out>): the -D options that give a tree the key of the test's
# own tree (KEY: first mask, multiplier, second mask, addend), none without KEY.
function(key_options out)
  set(options "")
  if(KEY)
    string(REPLACE "," ";" values "${KEY}")
    set(names HANDSHAKE_FIRST_MASK HANDSHAKE_MULTIPLIER HANDSHAKE_SECOND_MASK HANDSHAKE_ADDEND)
    foreach(name value IN ZIP_LISTS names values)
      list(APPEND options "-D${name}=${value}")
    endforeach()
  endif()
  set(${out} "${options}" PARENT_SCOPE)
endfunction()

# Configures and builds the tools alone (no tests) in a fresh tree, or stops.
# The tree gets the key of the test's own tree (KEY: first mask, multiplier,
# second mask, addend), unless the options given name another: a tree given
# none would take the key of the host tree beside the sources, or make one.
function(build_tools source_dir tree)
  key_options(key_options)
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${source_dir}" -B "${tree}" -DBUILD_TESTING=OFF
                          ${key_options} ${ARGN}
    OUTPUT_QUIET ERROR_VARIABLE err RESULT_VARIABLE failed)
  if(NOT failed)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${tree}"
      OUTPUT_VARIABLE err ERROR_VARIABLE err RESULT_VARIABLE failed)
  endif()
  if(failed)
    message(FATAL_ERROR "building ${tree} (${ARGN}) failed:\n${err}")
  endif()
endfunction()
