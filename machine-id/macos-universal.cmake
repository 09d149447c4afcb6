# SPDX-License-Identifier: MIT
# machine-id for macOS as one universal program: each slice linked with that
# slice's library, the arm64 one signed ad hoc, joined by lipo.
function(machine_id_command_slice target)
  target_compile_definitions(${target} PRIVATE "MACHINE_ID_VERSION=\"${PROJECT_VERSION}\"")
endfunction()
set(universal "${CMAKE_CURRENT_BINARY_DIR}/bin/machine-id")
machine_id_macos_universal(machine-id "${universal}" EXECUTABLE LIBRARY_MINIMUM
  OUTPUT_NAME machine-id TARGET machine-id SETUP machine_id_command_slice
  SOURCES ${command_sources}
  LINK machine_id_derived-<arch> machine_id_query-<arch> machine_id_caller_c_options)

if(machine_id_install_key)  # it holds the key: never system-wide (packaging/install-layout.cmake)
  install(PROGRAMS "${universal}" DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT caller-kit)
endif()
