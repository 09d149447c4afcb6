# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# The Linux commands the docs give against an unpacked kit run as written
# (run_kit_commands.py), against both archives' files installed into one
# folder as they unpack, each helper where the kit puts it; the program the
# docs compile is an integrator's (tests/consumer/consumer.c).
#   -DPYTHON= -DSOURCE_DIR= -DBUILD_DIR= -DWORK_DIR=
#   -DREFERENCE=command,that,prints,the,identifier
include("${CMAKE_CURRENT_LIST_DIR}/kit-steps.cmake")
if(NOT EXISTS "${PYTHON}")
  message("SKIP: no ${PYTHON}, the Python that python3-markdown-it serves")
  return()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
set(kit "${WORK_DIR}/machine-id-helpers")
run("installing both archives' files" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${kit}")
string(REPLACE "," ";" reference "${REFERENCE}")
execute_process(COMMAND ${reference} OUTPUT_VARIABLE identifier RESULT_VARIABLE status
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR identifier STREQUAL "")
  message(FATAL_ERROR "the reference gave nothing (status ${status})")
endif()
file(MAKE_DIRECTORY "${WORK_DIR}/work")
file(COPY_FILE "${SOURCE_DIR}/tests/consumer/consumer.c" "${WORK_DIR}/work/your-program.c")
execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/run_kit_commands.py" "${SOURCE_DIR}"
                        "${kit}" "${WORK_DIR}/your-app" "${WORK_DIR}/work" "${identifier}"
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(status EQUAL 77)
  message("${out}")
  return()
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "${out}")
endif()
message(STATUS "${out}")
file(REMOVE_RECURSE "${WORK_DIR}")
