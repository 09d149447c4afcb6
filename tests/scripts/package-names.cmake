# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# Each preset's archives have a name of their own: the settings each
# preset's tree has, and the name its archives get.
#   -DSOURCE_DIR=
include("${SOURCE_DIR}/packaging/package-target.cmake")
set(presets
  "host|CMAKE_SYSTEM_NAME=Linux,CMAKE_SYSTEM_PROCESSOR=x86_64|linux-x86_64"
  "host-static|CMAKE_SYSTEM_NAME=Linux,CMAKE_SYSTEM_PROCESSOR=x86_64,MACHINE_ID_STATIC=ON|linux-x86_64-static"
  "sanitize|CMAKE_SYSTEM_NAME=Linux,CMAKE_SYSTEM_PROCESSOR=x86_64,MACHINE_ID_SANITIZE=ON|linux-x86_64-sanitize"
  "windows-x86|WIN32=1,CMAKE_SIZEOF_VOID_P=4|windows-x86"
  "windows-x64|WIN32=1,CMAKE_SIZEOF_VOID_P=8|windows-x64"
  "macos-universal|APPLE=1,MACHINE_ID_MACOS_UNIVERSAL=ON,CMAKE_SYSTEM_PROCESSOR=x86_64|macos-universal"
  "macos|APPLE=1,CMAKE_OSX_ARCHITECTURES=x86_64@arm64,CMAKE_SYSTEM_PROCESSOR=arm64|macos-universal-native"
  "a Mac's one architecture|APPLE=1,CMAKE_OSX_ARCHITECTURES=arm64,CMAKE_SYSTEM_PROCESSOR=arm64|macos-arm64")
# Each case in a function of its own: no setting of one reaches the next.
function(name_of settings out)
  string(REPLACE "," ";" settings "${settings}")
  foreach(setting IN LISTS settings)
    string(REGEX MATCH "^([^=]+)=(.*)$" _ "${setting}")
    string(REPLACE "@" ";" value "${CMAKE_MATCH_2}")
    set(${CMAKE_MATCH_1} "${value}")
  endforeach()
  machine_id_package_target(name)
  set(${out} "${name}" PARENT_SCOPE)
endfunction()
set(problems "")
set(names "")
foreach(preset IN LISTS presets)
  string(REPLACE "|" ";" preset "${preset}")
  list(GET preset 0 which)
  list(GET preset 1 settings)
  list(GET preset 2 wanted)
  name_of("${settings}" got)
  if(NOT got STREQUAL wanted)
    string(APPEND problems "\n  ${which}: archives named for ${got}, not ${wanted}")
  endif()
  if(got IN_LIST names)
    string(APPEND problems "\n  ${which}: ${got} is another preset's name too")
  endif()
  list(APPEND names "${got}")
endforeach()
if(problems)
  message(FATAL_ERROR "archive names:${problems}")
endif()
list(LENGTH names n)
message(STATUS "${n} kinds of tree, ${n} archive names: ${names}")
