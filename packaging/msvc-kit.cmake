# SPDX-License-Identifier: MIT
# The Visual Studio libraries' part of a Windows kit (cmake/msvc-libraries.cmake
# builds them): imported targets of the same names as the mingw archives' and
# DLLs' exported ones, which the package's file gives a consumer in MSVC's
# ABI. The static libraries are the _static.lib files; the _shared targets,
# where the kit holds the DLLs, link them through their import libraries,
# the .lib files of the DLLs' own names. kernel32 is named too: a Visual
# Studio project links it by default, a project that turns the defaults off
# does not. Included by kit.cmake.
set(targets "")
machine_id_kit_imported_target(targets machine_id_caller INTERFACE)
machine_id_kit_imported_target(targets machine_id_query STATIC C FILE machine_id_query_static.lib
  LINK machine_id_query::machine_id_caller bcrypt kernel32)
if(TARGET machine_id_query_msvc_import)
  machine_id_kit_imported_target(targets machine_id_query_shared SHARED
    FILE machine_id_query.dll IMPLIB machine_id_query.lib LINK machine_id_query::machine_id_caller)
endif()
machine_id_kit_targets_file(machine_id_query-targets-msvc.cmake
  "The Windows kit's library for Visual Studio programs (packaging/msvc-kit.cmake)." "${targets}")
set(targets "")
machine_id_kit_imported_target(targets machine_id_derived STATIC C FILE machine_id_derived_static.lib
  LINK machine_id_query::machine_id_query bcrypt)
if(TARGET machine_id_derived_msvc_import)
  machine_id_kit_imported_target(targets machine_id_derived_shared SHARED
    FILE machine_id_derived.dll IMPLIB machine_id_derived.lib
    LINK machine_id_query::machine_id_query_shared)
endif()
machine_id_kit_targets_file(machine_id_derived-targets-msvc.cmake
  "The Windows kit's derived library for Visual Studio programs (packaging/msvc-kit.cmake)."
  "${targets}")
