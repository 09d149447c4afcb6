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
# none of the lists of names (<name>_sources and <name>_sources_*), there
# being then no build to take it, or such a list names a file the folder
# does not hold.
function(machine_id_check_sources)
  file(GLOB files CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
    "${CMAKE_CURRENT_SOURCE_DIR}/*.c" "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/*.s")
  get_cmake_property(variables VARIABLES)
  set(lists "")
  foreach(name IN LISTS ARGN)
    set(of_name ${variables})
    list(FILTER of_name INCLUDE REGEX "^${name}_sources(_[a-z0-9_]+)?$")
    list(APPEND lists ${of_name})
  endforeach()
  set(listed "")
  foreach(list IN LISTS lists)
    list(APPEND listed ${${list}})
  endforeach()
  foreach(file IN LISTS files)
    if(NOT file IN_LIST listed)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${file} is in no source list of its "
        "folder (${lists}): name it in one")
    endif()
  endforeach()
  foreach(file IN LISTS listed)
    if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
      message(FATAL_ERROR "A source list of ${CMAKE_CURRENT_SOURCE_DIR} names ${file}, "
        "which is not there")
    endif()
  endforeach()
endfunction()
