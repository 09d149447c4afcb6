# SPDX-License-Identifier: MIT
# What the checks of integrators' programs built against the kit share.
# Reads BUILD_DIR, WORK_DIR, C_COMPILER, PKG_CONFIG and TOOLCHAIN.

# Runs the command in ARGN, failing with what it was and its output when it
# fails; its output in run_output.
function(run what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${what} failed:\n${ARGN}\n${out}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The kit as cpack packs it, installed and then moved, into out: nothing in
# it may name the folder it was installed to.
function(installed_kit out)
  run("installing the kit" "${CMAKE_COMMAND}" --install "${BUILD_DIR}"
      --prefix "${WORK_DIR}/installed" --component caller-kit)
  file(MAKE_DIRECTORY "${WORK_DIR}/moved")
  file(RENAME "${WORK_DIR}/installed" "${WORK_DIR}/moved/kit")
  set(${out} "${WORK_DIR}/moved/kit" PARENT_SCOPE)
endfunction()

# The configure options with which find_package finds the kit at kit, into
# out. A cross build finds packages inside its system root alone: it names
# the kit's package folder, as a cross-building integrator does.
function(kit_find_options kit out)
  if(TOOLCHAIN)
    set(${out} "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}"
        "-Dmachine_id_query_DIR=${kit}/lib/cmake/machine_id_query" PARENT_SCOPE)
  else()
    set(${out} "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_PREFIX_PATH=${kit}" PARENT_SCOPE)
  endif()
endfunction()

# Compiles source into program with what pkg-config says of package, run
# with the environment settings ENV gives (as cmake -E env takes them).
function(compile_with_pkg_config package source program)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "ENV")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${arg_ENV} "${PKG_CONFIG}" --cflags --libs
                          ${package}
    OUTPUT_VARIABLE flags ERROR_VARIABLE err RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "pkg-config does not know ${package}:\n${err}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  get_filename_component(folder "${program}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  run("compiling the consumer with [${flags}]" "${C_COMPILER}" -std=c99 "${source}" ${flags}
      -o "${program}")
endfunction()
