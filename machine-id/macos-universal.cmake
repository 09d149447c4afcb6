# SPDX-License-Identifier: MIT
# machine-id for macOS as one universal program: each slice linked with that
# slice's caller library, the arm64 one signed ad hoc, joined by lipo.
set(slice_files "")
foreach(arch IN LISTS MACOS_SLICES)
  set(slice machine-id-${arch})
  add_executable(${slice} machine_id_main.c entry_posix.c)
  target_link_libraries(${slice} PRIVATE machine_id_derived-${arch} machine_id_query-${arch} machine_id_caller_c_options)
  target_compile_definitions(${slice} PRIVATE "MACHINE_ID_VERSION=\"${PROJECT_VERSION}\"")
  macos_slice(${slice} ${arch} ${MACOS_CALLER_MINIMUM_${arch}})
  # Linked as machine-id, in a folder of its own: the linker names the arm64
  # signature after the file it writes.
  set_target_properties(${slice} PROPERTIES
    OUTPUT_NAME machine-id RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${arch}")
  if(arch STREQUAL "arm64")
    target_link_options(${slice} PRIVATE LINKER:-adhoc_codesign)
  endif()
  list(APPEND slice_files "$<TARGET_FILE:${slice}>")
endforeach()

set(universal "${CMAKE_CURRENT_BINARY_DIR}/bin/machine-id")
add_custom_command(OUTPUT "${universal}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/bin"
  COMMAND "${MACOS_LIPO}" -create ${slice_files} -output "${universal}"
  DEPENDS machine-id-x86_64 machine-id-arm64
  COMMENT "Joining the slices into one universal machine-id" VERBATIM)
add_custom_target(machine-id ALL DEPENDS "${universal}")

if(MACHINE_ID_INSTALL_KIT)
  install(PROGRAMS "${universal}" DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT caller-kit)
endif()
