# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# The docs as integrators read and follow them, by Debian's own Python,
# which python3-markdown-it serves (skipped, saying so, where it is missing):
#   sources:  every Markdown file of the sources as CommonMark renders it
#             (check_markdown.py)
#   kit:      the same of the installed kit's docs, whose links to the
#             headers lead into its include/
#   commands: the Linux commands the docs give against an unpacked kit, run
#             as written (run_kit_commands.py) against both archives' files
#             installed into one folder as they unpack; the program the docs
#             compile is an integrator's (tests/consumer/consumer.c)
#   -DMODE= -DPYTHON= -DSOURCE_DIR= [-DBUILD_DIR= -DWORK_DIR=]
#   [-DREFERENCE=the command (a list) that prints the identifier]
include("${CMAKE_CURRENT_LIST_DIR}/kit-steps.cmake")
if(NOT EXISTS "${PYTHON}")
  message("SKIP: no ${PYTHON}, the Python that python3-markdown-it serves")
  return()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
if(MODE STREQUAL "sources")
  set(command check_markdown.py "${SOURCE_DIR}" --sources)
elseif(MODE STREQUAL "kit")
  installed_kit(kit)
  set(command check_markdown.py "${kit}/share/doc/machine-id-helpers")
elseif(MODE STREQUAL "commands")
  set(kit "${WORK_DIR}/machine-id-helpers")
  run("installing both archives' files" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${kit}")
  execute_process(COMMAND ${REFERENCE} OUTPUT_VARIABLE identifier RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR identifier STREQUAL "")
    message(FATAL_ERROR "the reference gave nothing (status ${status})")
  endif()
  file(MAKE_DIRECTORY "${WORK_DIR}/work")
  file(COPY_FILE "${SOURCE_DIR}/tests/consumer/consumer.c" "${WORK_DIR}/work/your-program.c")
  set(command run_kit_commands.py "${SOURCE_DIR}" "${kit}" "${WORK_DIR}/your-app" "${WORK_DIR}/work"
      "${identifier}" "${KEY}")
else()
  message(FATAL_ERROR "MODE must be sources, kit or commands, not '${MODE}'")
endif()
list(TRANSFORM command PREPEND "${CMAKE_CURRENT_LIST_DIR}/" AT 0)
execute_process(COMMAND "${PYTHON}" ${command} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(status EQUAL 77)
  message("${out}")
  return()
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "${out}")
endif()
message(STATUS "${out}")
file(REMOVE_RECURSE "${WORK_DIR}")
