# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# The libraries hold no key: two clean trees configured with two
# different keys give the same bytes for every static and shared library
# (and Visual Studio's, in a Windows tree), which a program
# then gives a key at run time. Built as what is shipped (Release), whose
# libraries name no tree's folder.
#   -DSOURCE_DIR= -DWORK_DIR= -DKEY= [-DTOOLCHAIN=]
include("${CMAKE_CURRENT_LIST_DIR}/build-tree.cmake")
set(options -DCMAKE_BUILD_TYPE=Release)
if(TOOLCHAIN)
  list(APPEND options "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()
# The second key: the tree's own with each constant one off, which keeps
# its band.
string(REPLACE "," ";" values "${KEY}")
set(names HANDSHAKE_FIRST_MASK HANDSHAKE_MULTIPLIER HANDSHAKE_SECOND_MASK HANDSHAKE_ADDEND)
set(other "")
foreach(name value IN ZIP_LISTS names values)
  math(EXPR value "${value} ^ 1")
  if(value EQUAL 0)
    set(value 2)  # a multiplier or addend of 1 made 0: refused
  endif()
  list(APPEND other "-D${name}=${value}")
endforeach()
build_tools("${SOURCE_DIR}" "${WORK_DIR}/tree-key" ${options})
build_tools("${SOURCE_DIR}" "${WORK_DIR}/other-key" ${options} ${other})

file(GLOB_RECURSE libraries RELATIVE "${WORK_DIR}/tree-key/caller"
  "${WORK_DIR}/tree-key/caller/*.a" "${WORK_DIR}/tree-key/caller/*.so.*"
  "${WORK_DIR}/tree-key/caller/*.dll" "${WORK_DIR}/tree-key/caller/*.dylib")
file(GLOB msvc RELATIVE "${WORK_DIR}/tree-key/caller" "${WORK_DIR}/tree-key/msvc/*.lib")
list(APPEND libraries ${msvc})
list(FILTER libraries EXCLUDE REGEX "(^|/)CMakeFiles/")
list(LENGTH libraries count)
if(count LESS 4)
  message(FATAL_ERROR "only ${count} libraries built in ${WORK_DIR}/tree-key/caller: ${libraries}")
endif()
foreach(library IN LISTS libraries)
  file(SHA256 "${WORK_DIR}/tree-key/caller/${library}" first)
  if(NOT EXISTS "${WORK_DIR}/other-key/caller/${library}")
    message(FATAL_ERROR "${library} was built with one key and not with the other")
  endif()
  file(SHA256 "${WORK_DIR}/other-key/caller/${library}" second)
  if(NOT first STREQUAL second)
    message(FATAL_ERROR "${library} differs between trees of two keys: ${first} / ${second}")
  endif()
  message(STATUS "${library}: ${first} with either key")
endforeach()
# The keys did reach what holds one: machine-id, built with each tree's.
file(GLOB machine_id "${WORK_DIR}/tree-key/machine-id/machine-id*")
file(GLOB machine_id_other "${WORK_DIR}/other-key/machine-id/machine-id*")
file(SHA256 "${machine_id}" first)
file(SHA256 "${machine_id_other}" second)
if(first STREQUAL second)
  message(FATAL_ERROR "machine-id is the same with two keys: the second key did not reach the tree")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
