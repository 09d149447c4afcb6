# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# The sources as a subproject with their tests on (MACHINE_ID_BUILD_TESTS=ON),
# inside a parent of its own binary layout (its top folder not the
# project's, every program in its bin/, every library in its lib/): the
# whole tree builds, and the tests that are not labelled slow pass there. The slow ones
# (the exhaustive walk, and the checks that configure and build trees of
# their own) are left out: what they build does not sit in the parent's
# layout, and they would multiply the cost. Those that read what the
# tree writes (the fixed keys' headers, the compile commands at the top of
# the build) must run, not skip.
#   -DSOURCE_DIR= -DWORK_DIR= -DKEY= -DGENERATOR= -DC_COMPILER= -DCXX_COMPILER=
include("${CMAKE_CURRENT_LIST_DIR}/kit-steps.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/build-tree.cmake")
file(REMOVE_RECURSE "${WORK_DIR}")

set(build "${WORK_DIR}/parent")
key_options(key_options)
run("configuring the parent with the subproject's tests on" "${CMAKE_COMMAND}"
    -S "${SOURCE_DIR}/tests/consumer/subproject" -B "${build}" -G "${GENERATOR}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DMACHINE_ID_BUILD_TESTS=ON
    "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${build}/bin" "-DCMAKE_LIBRARY_OUTPUT_DIRECTORY=${build}/lib"
    "-DCMAKE_ARCHIVE_OUTPUT_DIRECTORY=${build}/lib"
    "-DMACHINE_ID_SOURCE_DIR=${SOURCE_DIR}" ${key_options})
run("building the parent" "${CMAKE_COMMAND}" --build "${build}" --parallel 4)
execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${build}/machine-id-helpers" -LE slow -j4 --output-on-failure
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the subproject's tests fail inside the parent:\n${out}")
endif()
foreach(test IN ITEMS "key\\.[^ ]+" "caller_band_edge\\.[^ ]+"
                      "known_answers\\.[^ ]+" elf\\.hardening)
  if(NOT out MATCHES "Test +#[0-9]+: ${test} [^\n]* Passed")
    message(FATAL_ERROR "no test matching ${test} passed inside the parent:\n${out}")
  endif()
endforeach()
string(REGEX MATCH "[0-9]+% tests passed[^\n]*" summary "${out}")
message(STATUS "inside the parent: ${summary}")
file(REMOVE_RECURSE "${WORK_DIR}")
