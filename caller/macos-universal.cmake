# SPDX-License-Identifier: MIT
# The caller's library for macOS as one universal archive: each slice's
# objects compiled for its own target against the SDK stand-in
# (cmake/macos/slices.cmake), then the two archives joined by lipo.
set(slice_archives "")
foreach(arch IN LISTS MACOS_SLICES)
  set(slice machine_id_query-${arch})
  add_library(${slice} STATIC machine_id_query.c fresh_challenge.c helper_process_posix.c
    spawn_setup_darwin.c random_source_darwin.c)
  set_target_properties(${slice} PROPERTIES
    C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF
    OUTPUT_NAME machine_id_query ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${arch}")
  target_include_directories(${slice} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${slice} PUBLIC machine_id_caller PRIVATE machine_id_caller_c_options)
  macos_slice(${slice} ${arch} ${MACOS_CALLER_MINIMUM_${arch}})
  list(APPEND slice_archives "$<TARGET_FILE:${slice}>")
endforeach()

set(universal "${CMAKE_CURRENT_BINARY_DIR}/lib/libmachine_id_query.a")
add_custom_command(OUTPUT "${universal}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/lib"
  COMMAND "${MACOS_LIPO}" -create ${slice_archives} -output "${universal}"
  DEPENDS machine_id_query-x86_64 machine_id_query-arm64
  COMMENT "Joining the slices into one universal libmachine_id_query.a" VERBATIM)
add_custom_target(machine_id_query_universal ALL DEPENDS "${universal}")

if(MACHINE_ID_INSTALL_KIT)
  install(FILES "${universal}" DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT caller-kit)
  install(FILES machine_id_query.h DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT caller-kit)
endif()

include(derived.cmake)
