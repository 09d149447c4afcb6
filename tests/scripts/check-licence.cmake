# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# Every source file says its licence in its first comment, within its first
# three lines (after a #! line).
#   -DSOURCE_DIR=
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/*.c" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.in"
  "${SOURCE_DIR}/*.cmake" "${SOURCE_DIR}/*.sh" "${SOURCE_DIR}/CMakeLists.txt"
  "${SOURCE_DIR}/*.py" "${SOURCE_DIR}/*.s" "${SOURCE_DIR}/*.S" "${SOURCE_DIR}/*.tbd"
  "${SOURCE_DIR}/*.supp" "${SOURCE_DIR}/*.rc.in"
  "${SOURCE_DIR}/scripts/*" "${SOURCE_DIR}/bench/run" "${SOURCE_DIR}/.ci/run")
list(FILTER sources EXCLUDE REGEX "^build/")
set(missing "")
foreach(source IN LISTS sources)
  file(STRINGS "${SOURCE_DIR}/${source}" head LIMIT_COUNT 3)
  if(NOT head MATCHES "SPDX-License-Identifier: MIT")
    list(APPEND missing "${source}")
  endif()
endforeach()
if(missing)
  string(REPLACE ";" "\n  " missing "${missing}")
  message(FATAL_ERROR "no SPDX line at the top of:\n  ${missing}")
endif()
list(LENGTH sources count)
message(STATUS "${count} source files, each with its SPDX line")
