# SPDX-License-Identifier: MIT
# platform-uuid for macOS as one universal file: an x86-64 slice that starts
# on 10.7 (through LC_UNIXTHREAD) and an arm64 slice for 11, signed ad hoc.
# Each slice is compiled for its own target (cmake/macos/slices.cmake).
# The x86-64 slice is entered at start, with room to turn LC_MAIN into
# LC_UNIXTHREAD; the patched file is what is joined.
function(platform_uuid_slice target)
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_options(${target} PRIVATE
    -lobjc "SHELL:-framework IOKit" LINKER:-needed_framework,Foundation)
  if(target STREQUAL "platform-uuid-x86_64")
    target_sources(${target} PRIVATE ${platform_uuid_start_sources_macos_x86_64})
    target_link_options(${target} PRIVATE LINKER:-e,start LINKER:-headerpad,0x400)
  endif()
endfunction()
set(patched "${CMAKE_CURRENT_BINARY_DIR}/x86_64/platform-uuid.unixthread")
set(universal "${CMAKE_CURRENT_BINARY_DIR}/bin/platform-uuid")
machine_id_macos_universal(platform-uuid "${universal}" EXECUTABLE
  OUTPUT_NAME platform-uuid TARGET platform-uuid SETUP platform_uuid_slice
  SOURCES ${platform_uuid_main_sources} ${platform_uuid_logic_sources}
          ${platform_uuid_layer_sources_macos}
  LINK machine_id_broken_pipe machine_id_handshake machine_id_tool_options
  FILES "${patched}" "$<TARGET_FILE:platform-uuid-arm64>")
add_custom_command(OUTPUT "${patched}"
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/cmake/macos/lc_unixthread.py"
          "$<TARGET_FILE:platform-uuid-x86_64>" "${patched}"
  DEPENDS platform-uuid-x86_64 "${PROJECT_SOURCE_DIR}/cmake/macos/lc_unixthread.py"
  COMMENT "Starting the x86-64 slice through LC_UNIXTHREAD" VERBATIM)

if(MACHINE_ID_INSTALL_HELPERS)
  install(PROGRAMS "${universal}" DESTINATION "${machine_id_helpers_dir}" COMPONENT helpers)
endif()
