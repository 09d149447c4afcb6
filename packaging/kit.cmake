# SPDX-License-Identifier: MIT
# What build systems find in the installed kit: a CMake package
# (find_package(machine_id_query CONFIG), target machine_id_query::machine_id_query)
# and a pkg-config file, both relative to wherever the kit is unpacked.
if(NOT MACHINE_ID_INSTALL_KIT)
  return()
endif()
include(CMakePackageConfigHelpers)
set(kit_cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/machine_id_query")
set(kit_work_dir "${PROJECT_BINARY_DIR}/kit")
set(kit_library_file "${CMAKE_STATIC_LIBRARY_PREFIX}machine_id_query${CMAKE_STATIC_LIBRARY_SUFFIX}")
# What a program linking the library needs besides it.
set(kit_system_libraries "")
if(WIN32)
  set(kit_system_libraries bcrypt)
endif()

include("${CMAKE_CURRENT_LIST_DIR}/imported-targets.cmake")
set(kit_dylib_suffix ".${PROJECT_VERSION_MAJOR}.dylib")  # caller/shared.cmake's universal dylibs
if(MACHINE_ID_MACOS_UNIVERSAL)
  # The universal library is joined by lipo, not built by a target to export.
  set(targets "")
  machine_id_kit_imported_target(targets machine_id_caller INTERFACE)
  machine_id_kit_imported_target(targets machine_id_query STATIC FILE "${kit_library_file}"
    LINK machine_id_query::machine_id_caller)
  machine_id_kit_imported_target(targets machine_id_query_shared SHARED
    FILE "libmachine_id_query${kit_dylib_suffix}" LINK machine_id_query::machine_id_caller)
  machine_id_kit_targets_file(machine_id_query-targets.cmake
    "The universal library of the macOS kit (packaging/imported-targets.cmake)." "${targets}")
elseif(TARGET machine_id_query)
  install(EXPORT machine_id_query_targets NAMESPACE machine_id_query::
    DESTINATION "${kit_cmake_dir}" FILE machine_id_query-targets.cmake COMPONENT caller-kit)
else()
  return()  # no library on this system: the headers alone
endif()
include("${CMAKE_CURRENT_LIST_DIR}/derived-kit.cmake")
if(TARGET machine_id_query_msvc)
  include("${CMAKE_CURRENT_LIST_DIR}/msvc-kit.cmake")  # the Visual Studio libraries' targets
endif()

configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/machine_id_query-config.cmake.in"
  "${kit_work_dir}/machine_id_query-config.cmake" INSTALL_DESTINATION "${kit_cmake_dir}")
write_basic_package_version_file("${kit_work_dir}/machine_id_query-config-version.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${kit_work_dir}/machine_id_query-config.cmake"
  "${kit_work_dir}/machine_id_query-config-version.cmake"
  DESTINATION "${kit_cmake_dir}" COMPONENT caller-kit)

# pkg-config: the prefix is found from the file's own folder. -l finds the
# static library alone (the shared builds have no unversioned name), so its
# system libraries go in Libs: a plain --libs must link.
file(RELATIVE_PATH kit_pc_to_prefix "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" kit_pc_to_prefix "${kit_pc_to_prefix}")

# machine_id_kit_shared_pc(<library> <description> [<requires>]): <library>_shared.pc,
# which links the shared library by the name that carries its major version
# (caller/shared.cmake's): the file itself on ELF, the universal dylib, the
# mingw import library. What the library needs is inside it.
function(machine_id_kit_shared_pc library description)
  set(pc_name ${library}_shared)
  set(pc_description "${description}")
  list(TRANSFORM ARGN PREPEND " " OUTPUT_VARIABLE pc_requires)
  list(JOIN pc_requires "," pc_requires)
  if(WIN32)
    set(pc_link "-l${library}_shared")
  elseif(APPLE OR MACHINE_ID_MACOS_UNIVERSAL)
    set(pc_link "-l${library}.${PROJECT_VERSION_MAJOR}")
  else()
    set(pc_link "-l:lib${library}.so.${PROJECT_VERSION_MAJOR}")
  endif()
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/machine_id_shared.pc.in"
    "${kit_work_dir}/${pc_name}.pc" @ONLY)
  install(FILES "${kit_work_dir}/${pc_name}.pc"
    DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig" COMPONENT caller-kit)
endfunction()
if(MACHINE_ID_BUILD_SHARED)
  machine_id_kit_shared_pc(machine_id_query
    "Starts a machine-id helper with a fresh challenge and reads the identifier it reports")
  machine_id_kit_shared_pc(machine_id_derived
    "The machine identifier a helper reports, derived for one application" machine_id_query_shared)
endif()
set(kit_pc_libs "")
foreach(library IN LISTS kit_system_libraries)
  string(APPEND kit_pc_libs " -l${library}")
endforeach()
configure_file("${CMAKE_CURRENT_LIST_DIR}/machine_id_query.pc.in"
  "${kit_work_dir}/machine_id_query.pc" @ONLY)
install(FILES "${kit_work_dir}/machine_id_query.pc"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig" COMPONENT caller-kit)
