# SPDX-License-Identifier: MIT
# Each library's and program's sources are named once, in its folder's
# CMakeLists.txt: the common ones in <name>_sources, each platform's in
# <name>_sources_<platform> (windows, linux, macos). Every build of it takes
# them from there: the static and universal libraries and the programs by
# machine_id_sources, the shared and Visual Studio libraries from the static
# target's own SOURCES.
include_guard(GLOBAL)

# The platform whose sources this tree builds (the macOS universal build's
# too); empty where there is none.
if(APPLE OR MACHINE_ID_MACOS_UNIVERSAL)
  set(MACHINE_ID_PLATFORM macos)
elseif(WIN32)
  set(MACHINE_ID_PLATFORM windows)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(MACHINE_ID_PLATFORM linux)
else()
  set(MACHINE_ID_PLATFORM "")
endif()

# Sets out_var to name's sources on this tree's platform.
function(machine_id_sources name out_var)
  set(${out_var} ${${name}_sources} ${${name}_sources_${MACHINE_ID_PLATFORM}} PARENT_SCOPE)
endfunction()

# Fails the configuration where a source file of the calling folder is in
# none of the lists it has set (a new file with no build to take it), or a
# list names a file the folder does not hold.
macro(machine_id_check_sources)
  file(GLOB _machine_id_files CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
    "${CMAKE_CURRENT_SOURCE_DIR}/*.c" "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/*.s")
  get_directory_property(_machine_id_lists VARIABLES)
  list(FILTER _machine_id_lists INCLUDE REGEX "^[a-z0-9_]+_sources(_[a-z0-9_]+)?$")
  set(_machine_id_listed "")
  foreach(_machine_id_list IN LISTS _machine_id_lists)
    list(APPEND _machine_id_listed ${${_machine_id_list}})
  endforeach()
  foreach(_machine_id_file IN LISTS _machine_id_files)
    if(NOT _machine_id_file IN_LIST _machine_id_listed)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${_machine_id_file} is in no source "
        "list of its folder (${_machine_id_lists}): name it in one")
    endif()
  endforeach()
  foreach(_machine_id_file IN LISTS _machine_id_listed)
    if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_machine_id_file}")
      message(FATAL_ERROR "A source list of ${CMAKE_CURRENT_SOURCE_DIR} names "
        "${_machine_id_file}, which is not there")
    endif()
  endforeach()
  unset(_machine_id_files)
  unset(_machine_id_lists)
  unset(_machine_id_listed)
  unset(_machine_id_list)
  unset(_machine_id_file)
endmacro()
