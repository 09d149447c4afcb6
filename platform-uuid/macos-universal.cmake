# SPDX-License-Identifier: MIT
# platform-uuid for macOS as one universal file: an x86-64 slice that starts
# on 10.7 (through LC_UNIXTHREAD) and an arm64 slice for 11, signed ad hoc.
# Each slice is compiled for its own target (cmake/macos/slices.cmake).
set(slice_files "")
foreach(arch IN LISTS MACOS_SLICES)
  set(slice platform-uuid-${arch})
  add_executable(${slice} main.cpp platform_uuid.cpp platform_macos.cpp)
  target_include_directories(${slice} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${slice} PRIVATE machine_id_broken_pipe machine_id_handshake machine_id_tool_options)
  macos_slice(${slice} ${arch})
  # Each slice is linked as platform-uuid, in a folder of its own: the
  # linker names the arm64 signature after the file it writes.
  set_target_properties(${slice} PROPERTIES
    OUTPUT_NAME platform-uuid RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${arch}")
  target_link_options(${slice} PRIVATE
    -lobjc "SHELL:-framework IOKit" LINKER:-needed_framework,Foundation)
  if(arch STREQUAL "x86_64")
    # Entered at start, with room to turn LC_MAIN into LC_UNIXTHREAD.
    target_sources(${slice} PRIVATE start_macos_x86_64.s)
    target_link_options(${slice} PRIVATE LINKER:-e,start LINKER:-headerpad,0x400)
    set(patched "${CMAKE_CURRENT_BINARY_DIR}/x86_64/platform-uuid.unixthread")
    add_custom_command(OUTPUT "${patched}"
      COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/cmake/macos/lc_unixthread.py"
              "$<TARGET_FILE:${slice}>" "${patched}"
      DEPENDS ${slice} "${PROJECT_SOURCE_DIR}/cmake/macos/lc_unixthread.py"
      COMMENT "Starting the x86-64 slice through LC_UNIXTHREAD" VERBATIM)
    list(APPEND slice_files "${patched}")
  else()
    target_link_options(${slice} PRIVATE LINKER:-adhoc_codesign)
    list(APPEND slice_files "$<TARGET_FILE:${slice}>")
  endif()
endforeach()

set(universal "${CMAKE_CURRENT_BINARY_DIR}/bin/platform-uuid")
add_custom_command(OUTPUT "${universal}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/bin"
  COMMAND "${MACOS_LIPO}" -create ${slice_files} -output "${universal}"
  DEPENDS ${slice_files} platform-uuid-arm64
  COMMENT "Joining the slices into one universal platform-uuid" VERBATIM)
add_custom_target(platform-uuid ALL DEPENDS "${universal}")
set_target_properties(platform-uuid PROPERTIES MACHINE_ID_FILE "${universal}")

if(MACHINE_ID_INSTALL_HELPERS)
  install(PROGRAMS "${universal}" DESTINATION "${machine_id_helpers_dir}" COMPONENT helpers)
endif()
