# SPDX-License-Identifier: MIT
# platform-uuid for macOS as one universal file: an x86-64 slice that starts
# on 10.7 (through LC_UNIXTHREAD) and an arm64 slice for 11, signed ad hoc.
# Each slice is compiled for its own target (cmake/macos/slices.cmake).
machine_id_macos_slices(platform-uuid EXECUTABLE OUTPUT_NAME platform-uuid
  SOURCES main.cpp platform_uuid.cpp platform_macos.cpp
  LINK machine_id_broken_pipe machine_id_handshake machine_id_tool_options)
foreach(arch IN LISTS MACOS_SLICES)
  target_include_directories(platform-uuid-${arch} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_options(platform-uuid-${arch} PRIVATE
    -lobjc "SHELL:-framework IOKit" LINKER:-needed_framework,Foundation)
endforeach()

# The x86-64 slice is entered at start, with room to turn LC_MAIN into
# LC_UNIXTHREAD; the patched file is what is joined.
target_sources(platform-uuid-x86_64 PRIVATE start_macos_x86_64.s)
target_link_options(platform-uuid-x86_64 PRIVATE LINKER:-e,start LINKER:-headerpad,0x400)
set(patched "${CMAKE_CURRENT_BINARY_DIR}/x86_64/platform-uuid.unixthread")
add_custom_command(OUTPUT "${patched}"
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/cmake/macos/lc_unixthread.py"
          "$<TARGET_FILE:platform-uuid-x86_64>" "${patched}"
  DEPENDS platform-uuid-x86_64 "${PROJECT_SOURCE_DIR}/cmake/macos/lc_unixthread.py"
  COMMENT "Starting the x86-64 slice through LC_UNIXTHREAD" VERBATIM)

set(universal "${CMAKE_CURRENT_BINARY_DIR}/bin/platform-uuid")
machine_id_macos_join(platform-uuid platform-uuid "${universal}"
  FILES "${patched}" "$<TARGET_FILE:platform-uuid-arm64>")

if(MACHINE_ID_INSTALL_HELPERS)
  install(PROGRAMS "${universal}" DESTINATION "${machine_id_helpers_dir}" COMPONENT helpers)
endif()
