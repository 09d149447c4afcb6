# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# Every Markdown file as CommonMark renders it (check_markdown.py): the
# sources' own, or with BUILD_DIR the installed kit's, whose links to the
# headers lead into its include/. Run by Debian's own Python, which
# python3-markdown-it serves; skipped, saying so, where it is missing.
#   -DPYTHON= -DSOURCE_DIR= [-DBUILD_DIR= -DWORK_DIR=]
if(NOT EXISTS "${PYTHON}")
  message("SKIP: no ${PYTHON}, the Python that python3-markdown-it serves")
  return()
endif()
if(BUILD_DIR)
  include("${CMAKE_CURRENT_LIST_DIR}/kit-steps.cmake")
  file(REMOVE_RECURSE "${WORK_DIR}")
  installed_kit(kit)
  set(arguments "${kit}/share/doc/machine-id-helpers")
else()
  set(arguments "${SOURCE_DIR}" --sources)
endif()
execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/check_markdown.py" ${arguments}
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(status EQUAL 77)
  message("${out}")
  return()
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "${out}")
endif()
message(STATUS "${out}")
if(BUILD_DIR)
  file(REMOVE_RECURSE "${WORK_DIR}")
endif()
