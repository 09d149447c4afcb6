# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# The sources check (cmake/sources.cmake's machine_id_check_sources), run by
# a project configured in a scratch folder holding a.c and b.cpp: listed as
# a part's common and Linux sources they pass; with one more file that no
# list names, or a list that names a file the folder lacks, the check fails.
#   -DSOURCE_DIR= -DWORK_DIR= -DGENERATOR= -DCASE=listed|unlisted|missing
file(REMOVE_RECURSE "${WORK_DIR}")
file(WRITE "${WORK_DIR}/a.c" "")
file(WRITE "${WORK_DIR}/b.cpp" "")
set(lists "set(part_sources a.c)\nset(part_sources_linux b.cpp)\n")
if(CASE STREQUAL "unlisted")
  file(WRITE "${WORK_DIR}/c.s" "")
elseif(CASE STREQUAL "missing")
  string(APPEND lists "set(part_sources_windows gone.c)\n")
elseif(NOT CASE STREQUAL "listed")
  message(FATAL_ERROR "CASE is listed, unlisted or missing, not '${CASE}'")
endif()
file(WRITE "${WORK_DIR}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)\n"
  "project(source_lists NONE)\ninclude(\"${SOURCE_DIR}/cmake/sources.cmake\")\n${lists}"
  "machine_id_check_sources(part)\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${WORK_DIR}" -B "${WORK_DIR}/build" -G "${GENERATOR}"
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the sources check refused the folder:\n${out}")
endif()
message(STATUS "a.c and b.cpp, each in a source list of part")
file(REMOVE_RECURSE "${WORK_DIR}")
