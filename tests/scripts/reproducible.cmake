# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# Two clean builds of the tools from the same sources, in trees of different
# paths, must give the same bytes for every file named in FILES.
#   -DSOURCE_DIR= -DWORK_DIR= -DKEY= -DBUILD_TYPE= [-DTOOLCHAIN=]
#   -DFILES=a file naming those files (paths in the tree), one a line
include("${CMAKE_CURRENT_LIST_DIR}/build-tree.cmake")
# Built as what is shipped: debugging information (a Debug or RelWithDebInfo
# tree's, or none given) would name each tree's folder.
if(NOT BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  set(BUILD_TYPE Release)
endif()
set(options -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
if(TOOLCHAIN)
  list(APPEND options "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()
foreach(tree a deeper/tree-b)
  build_tools("${SOURCE_DIR}" "${WORK_DIR}/${tree}" ${options})
endforeach()
file(STRINGS "${FILES}" files)
foreach(f IN LISTS files)
  file(SHA256 "${WORK_DIR}/a/${f}" first)
  file(SHA256 "${WORK_DIR}/deeper/tree-b/${f}" second)
  if(NOT first STREQUAL second)
    message(FATAL_ERROR "${f} differs between two clean builds: ${first} / ${second}")
  endif()
  message(STATUS "${f}: ${first} in both builds")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
