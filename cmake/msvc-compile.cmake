# SPDX-License-Identifier: MIT
# Runs one compile of the Visual Studio libraries (cmake/msvc-libraries.cmake)
# in FOLDER, a folder of the build tree TREE, with every path inside TREE
# written relative to FOLDER (where CMake reads the dependency file's paths from):
#   cmake -DTREE=<build tree> -DFOLDER=<folder> -P msvc-compile.cmake -- <compiler> <arguments>...
# Their objects carry debug information, whose build record holds the
# compiler's own command line (clang 14 cannot leave it out): so
# written, it is the same in every tree built from the same sources, as
# the reproducible build needs. The sources' paths stay absolute.
cmake_minimum_required(VERSION 3.25)

file(RELATIVE_PATH to_tree "${FOLDER}" "${TREE}")
string(REGEX REPLACE "/$" "" to_tree "${to_tree}")
if(to_tree STREQUAL "")
  set(to_tree .)
endif()
set(command "")
set(at 0)
while(at LESS CMAKE_ARGC AND NOT CMAKE_ARGV${at} STREQUAL "--")
  math(EXPR at "${at} + 1")
endwhile()
math(EXPR at "${at} + 1")
while(at LESS CMAKE_ARGC)
  string(REPLACE "${TREE}/" "${to_tree}/" argument "${CMAKE_ARGV${at}}")
  list(APPEND command "${argument}")
  math(EXPR at "${at} + 1")
endwhile()
if(NOT TREE OR NOT FOLDER OR NOT command)
  message(FATAL_ERROR "usage: cmake -DTREE=<build tree> -DFOLDER=<folder> -P msvc-compile.cmake -- "
                      "<compiler> <arguments>...")
endif()
execute_process(COMMAND ${command} WORKING_DIRECTORY "${FOLDER}" COMMAND_ERROR_IS_FATAL ANY)
