# SPDX-License-Identifier: MIT
# machine-id for macOS as one universal program: each slice linked with that
# slice's caller library, the arm64 one signed ad hoc, joined by lipo.
machine_id_macos_slices(machine-id EXECUTABLE CALLER_MINIMUM OUTPUT_NAME machine-id
  SOURCES machine_id_main.c entry_posix.c
  LINK machine_id_derived-<arch> machine_id_query-<arch> machine_id_caller_c_options)
foreach(arch IN LISTS MACOS_SLICES)
  target_compile_definitions(machine-id-${arch} PRIVATE "MACHINE_ID_VERSION=\"${PROJECT_VERSION}\"")
endforeach()
set(universal "${CMAKE_CURRENT_BINARY_DIR}/bin/machine-id")
machine_id_macos_join(machine-id machine-id "${universal}")

if(MACHINE_ID_INSTALL_KIT)
  install(PROGRAMS "${universal}" DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT caller-kit)
endif()
