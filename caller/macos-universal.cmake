# SPDX-License-Identifier: MIT
# The library for macOS as one universal archive: each slice's
# objects compiled for its own target against the stub SDK
# (cmake/macos/slices.cmake), then the two archives joined by lipo.
function(machine_id_caller_slice target)
  machine_id_caller_c99(${target})
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}" "${call_storage_dir}")
endfunction()
machine_id_sources(machine_id_query query_sources)
set(universal "${CMAKE_CURRENT_BINARY_DIR}/lib/libmachine_id_query.a")
machine_id_macos_universal(machine_id_query "${universal}" STATIC LIBRARY_MINIMUM
  OUTPUT_NAME machine_id_query TARGET machine_id_query_universal SETUP machine_id_caller_slice
  SOURCES ${query_sources} LINK machine_id_caller)

if(MACHINE_ID_INSTALL_KIT)
  install(FILES "${universal}" DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT caller-kit)
endif()

machine_id_derived_library()

include(shared.cmake)
if(MACHINE_ID_BUILD_SHARED)
  machine_id_macos_shared(machine_id_query)
  machine_id_macos_shared(machine_id_derived)
endif()
