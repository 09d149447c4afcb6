# SPDX-License-Identifier: MIT
# The caller's library for macOS as one universal archive: each slice's
# objects compiled for its own target against the SDK stand-in
# (cmake/macos/slices.cmake), then the two archives joined by lipo.
machine_id_macos_slices(machine_id_query STATIC CALLER_MINIMUM OUTPUT_NAME machine_id_query
  SOURCES machine_id_query.c fresh_challenge.c version.c helper_process_posix.c
          module_path_macos.c spawn_setup_macos.c spawn_start_macos.c random_source_macos.c
  LINK machine_id_caller)
foreach(arch IN LISTS MACOS_SLICES)
  machine_id_caller_c99(machine_id_query-${arch})
  target_include_directories(machine_id_query-${arch} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
endforeach()
set(universal "${CMAKE_CURRENT_BINARY_DIR}/lib/libmachine_id_query.a")
machine_id_macos_join(machine_id_query machine_id_query_universal "${universal}")

if(MACHINE_ID_INSTALL_KIT)
  install(FILES "${universal}" DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT caller-kit)
  install(FILES machine_id_query.h "${CMAKE_CURRENT_BINARY_DIR}/include/machine_id_version.h"
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT caller-kit)
endif()

include(derived.cmake)

include(shared.cmake)
if(MACHINE_ID_BUILD_SHARED)
  machine_id_macos_shared(machine_id_query)
  machine_id_macos_shared(machine_id_derived)
endif()
