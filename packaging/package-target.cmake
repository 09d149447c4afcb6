# SPDX-License-Identifier: MIT
# machine_id_package_target(<out>): what this tree's archives are named for,
# the architecture of what they hold, and the kind of build where it is
# not the plain one: no two presets' archives share a name. Reads WIN32,
# APPLE, CMAKE_SIZEOF_VOID_P, CMAKE_OSX_ARCHITECTURES, CMAKE_SYSTEM_NAME,
# CMAKE_SYSTEM_PROCESSOR, MACHINE_ID_MACOS_UNIVERSAL, MACHINE_ID_STATIC and
# MACHINE_ID_SANITIZE.
include_guard(GLOBAL)
function(machine_id_package_target out)
  list(LENGTH CMAKE_OSX_ARCHITECTURES architecture_count)
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(target windows-x64)
  elseif(WIN32)
    set(target windows-x86)
  elseif(MACHINE_ID_MACOS_UNIVERSAL)
    set(target macos-universal)  # cross-built here, against the stub SDK
  elseif(APPLE AND architecture_count GREATER 1)
    set(target macos-universal-native)  # built on a Mac, against its SDK
  elseif(APPLE AND architecture_count EQUAL 1)
    set(target macos-${CMAKE_OSX_ARCHITECTURES})
  elseif(APPLE)
    set(target macos-${CMAKE_SYSTEM_PROCESSOR})
  else()
    string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" target)
  endif()
  # The same program linked static, or under the sanitizers, is not the
  # plain build's.
  if(MACHINE_ID_STATIC)
    string(APPEND target "-static")
  endif()
  if(MACHINE_ID_SANITIZE)
    string(APPEND target "-sanitize")
  endif()
  set(${out} "${target}" PARENT_SCOPE)
endfunction()
