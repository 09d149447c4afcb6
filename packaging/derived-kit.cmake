# SPDX-License-Identifier: MIT
# The derived identifier's part of the kit: in the same CMake
# package as a component (find_package(machine_id_query CONFIG COMPONENTS
# derived), target machine_id_query::machine_id_derived), which alone looks
# for the system's crypto library, and a pkg-config name of its own.
if(MACHINE_ID_MACOS_UNIVERSAL)
  # CommonCrypto is in libSystem: nothing more to link.
  set(targets "")
  machine_id_kit_imported_target(targets machine_id_derived STATIC
    FILE "${CMAKE_STATIC_LIBRARY_PREFIX}machine_id_derived${CMAKE_STATIC_LIBRARY_SUFFIX}"
    LINK machine_id_query::machine_id_query)
  machine_id_kit_imported_target(targets machine_id_derived_shared SHARED
    FILE "libmachine_id_derived${kit_dylib_suffix}" LINK machine_id_query::machine_id_query_shared)
  machine_id_kit_targets_file(machine_id_derived-targets.cmake
    "The universal derived library of the macOS kit (packaging/imported-targets.cmake)."
    "${targets}")
else()
  install(EXPORT machine_id_derived_targets NAMESPACE machine_id_query::
    DESTINATION "${kit_cmake_dir}" FILE machine_id_derived-targets.cmake COMPONENT caller-kit)
endif()

# What the derived library needs besides the query, for the .pc file (the
# CMake package's target carries it itself): on Linux Nettle's archive,
# by its file name, where it is linked in; the loader's library and
# threads where it is loaded on the first derivation.
set(kit_derived_pc_libs "")
if(NOT WIN32 AND NOT APPLE)
  if(MACHINE_ID_NETTLE STREQUAL "linked")
    set(kit_derived_pc_libs " -l:libnettle.a")
  else()
    foreach(library IN LISTS CMAKE_DL_LIBS)
      string(APPEND kit_derived_pc_libs " -l${library}")
    endforeach()
    string(APPEND kit_derived_pc_libs " -pthread")
  endif()
endif()
file(RELATIVE_PATH kit_pc_to_prefix "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" kit_pc_to_prefix "${kit_pc_to_prefix}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/machine_id_derived.pc.in"
  "${kit_work_dir}/machine_id_derived.pc" @ONLY)
install(FILES "${kit_work_dir}/machine_id_derived.pc"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig" COMPONENT caller-kit)
