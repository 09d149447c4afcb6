# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# The installed kit's shared libraries as an integrator links them: found by
# find_package, moved from where they were installed, each consumer needing
# the libraries it calls by their SONAMEs (the derived library's consumer the
# query's too, for the status text), holding none of their code itself, and
# printing what machine-id prints.
#   -DSOURCE_DIR= -DBUILD_DIR= -DWORK_DIR= -DGENERATOR= -DC_COMPILER= -DREADELF= -DNM=
#   -DHELPER= -DMACHINE_ID=machine-id -DAPP_ID= -DMAJOR=the SONAME's major version
file(REMOVE_RECURSE "${WORK_DIR}")
include("${CMAKE_CURRENT_LIST_DIR}/kit-steps.cmake")

installed_kit(kit)
kit_find_options("${kit}" where)
set(build "${WORK_DIR}/build")
run("configuring the consumers" "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/plugins/kit-shared"
    -B "${build}" -G "${GENERATOR}" -DCMAKE_BUILD_TYPE=Release ${where})
run("building the consumers" "${CMAKE_COMMAND}" --build "${build}")

# Checks that program needs the libraries needed (a list), defines no
# function of theirs, and prints with arguments what machine-id prints with
# reference_options.
function(check_consumer program needed arguments reference_options)
  run("reading ${program}'s dynamic section" "${READELF}" -d "${build}/${program}")
  foreach(library IN LISTS needed)
    if(NOT run_output MATCHES "\\(NEEDED\\)[^\n]*\\[${library}\\]")
      message(FATAL_ERROR "${program} does not need ${library}:\n${run_output}")
    endif()
  endforeach()
  run("listing ${program}'s symbols" "${NM}" --defined-only "${build}/${program}")
  string(REGEX MATCHALL "[^\n]* T machine_id_[^\n]*" own "${run_output}")
  if(own)
    message(FATAL_ERROR "${program} holds the libraries' code itself: ${own}")
  endif()
  run("machine-id ${reference_options}" "${MACHINE_ID}" ${reference_options} "${HELPER}")
  set(expected "${run_output}")
  execute_process(COMMAND "${build}/${program}" ${arguments}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status EQUAL 0 OR NOT out STREQUAL expected OR NOT err STREQUAL "" OR expected STREQUAL "")
    message(FATAL_ERROR "${program}: status ${status}, stdout [${out}], stderr [${err}]; "
                        "expected 0, [${expected}], []")
  endif()
  message(STATUS "${program}, linked against ${needed}, reads ${out}")
endfunction()
check_consumer(consumer libmachine_id_query.so.${MAJOR} "${HELPER}" "")
check_consumer(consumer-derived "libmachine_id_derived.so.${MAJOR};libmachine_id_query.so.${MAJOR}"
  "${HELPER};${APP_ID}" "--app;${APP_ID}")
file(REMOVE_RECURSE "${WORK_DIR}")
