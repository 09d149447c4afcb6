# SPDX-License-Identifier: MIT
# Tests of the 64-bit Windows caller. Its machine-id.exe runs under a 64-bit
# Wine prefix and starts the 32-bit helper and probe of the windows-x86 tree
# through WoW64, as a 64-bit program on Windows starts the one helper shipped.

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "Wine was not found: install wine, wine32 and wine64 to test the Windows build")
endif()

add_test(NAME build.same-key-as-windows-x86
  COMMAND "${CMAKE_COMMAND}" "-DHOST_CACHE=${MACHINE_ID_X86_BUILD_DIR}/CMakeCache.txt" -DPRESET=windows-x86
          "-DKEY=${HANDSHAKE_FIRST_MASK_VALUE},${HANDSHAKE_MULTIPLIER_VALUE},${HANDSHAKE_SECOND_MASK_VALUE},${HANDSHAKE_ADDEND_VALUE}"
          -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/same-key.cmake")
set_tests_properties(build.same-key-as-windows-x86 PROPERTIES FIXTURES_SETUP x86-key)

# This tree's own 64-bit prefix and server, beside the windows-x86 tree's.
include(wine.cmake)
add_wine_fixture(win64)

# The 64-bit machine-id.exe reads the 32-bit helper's identifier, the one
# the native build reads, and leaves it (the probe) on processor 0's kind.
add_test(NAME machine-id.wine64
  COMMAND "${CMAKE_COMMAND}"
          "-DCOMMAND=${CMAKE_CROSSCOMPILING_EMULATOR},$<TARGET_FILE:machine-id>"
          "-DHELPER=${MACHINE_ID_X86_BUILD_DIR}/cpu-fingerprint/cpu-fingerprint.exe"
          "-DPROBE=${MACHINE_ID_X86_BUILD_DIR}/tests/probe-helper.exe" -DEXT=.exe -DWINDOWS_PATHS=ON
          "-DREFERENCE=${MACHINE_ID_HOST_BUILD_DIR}/machine-id/machine-id,${MACHINE_ID_HOST_BUILD_DIR}/cpu-fingerprint/cpu-fingerprint"
          "-DVERSION=${PROJECT_VERSION}" "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/machine-id-wine64"
          -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-machine-id.cmake")
set_tests_properties(machine-id.wine64 PROPERTIES
  FIXTURES_REQUIRED "wine;host-key;x86-key" ENVIRONMENT "${wine_env};LC_ALL=C.UTF-8")

# The library's external names are its own.
add_test(NAME symbols.library
  COMMAND "${CMAKE_COMMAND}" "-DNM=${CMAKE_NM}" "-DLIBRARY=$<TARGET_FILE:machine_id_query>"
          -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-symbols.cmake")

# The processors a helper is bound to, over the processor information lists
# of the fixture topologies.
add_executable(processor-kinds-check unit/processor_kinds_check_windows.c
  "${PROJECT_SOURCE_DIR}/caller/processor_kinds.c" "${PROJECT_SOURCE_DIR}/caller/processor_kinds_windows.c")
target_include_directories(processor-kinds-check PRIVATE support "${PROJECT_SOURCE_DIR}/caller")
target_compile_definitions(processor-kinds-check PRIVATE _WIN32_WINNT=0x0601)
target_link_options(processor-kinds-check PRIVATE -static)
add_test(NAME processor-kinds.wine COMMAND processor-kinds-check)
set_tests_properties(processor-kinds.wine PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${wine_env}")

add_test(NAME pe.machine-id
  COMMAND "${CMAKE_COMMAND}" "-DEXE=$<TARGET_FILE:machine-id>" "-DOBJDUMP=${CMAKE_OBJDUMP}"
          -DFORMAT=pei-x86-64 -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-pe-caller.cmake")

# The caller's kit alone: the helpers to ship are the windows-x86 tree's.
add_test(NAME package.contents
  COMMAND "${CMAKE_COMMAND}" "-DBUILD_DIR=${CMAKE_BINARY_DIR}"
          "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/package" "-DTOP=machine-id-helpers-${PROJECT_VERSION}-windows-x64"
          "-DARCHIVES=machine-id-helpers-caller-kit-${PROJECT_VERSION}-windows-x64.zip=bin/machine-id.exe,${caller_kit_files},${caller_kit_export_file}"
          -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-package.cmake")

# An integrator's 64-bit program built against this kit (find_package, and
# pkg-config with this toolchain's compiler) reads the 32-bit helper's
# identifier: bcrypt and the rest come with the kit's one line. Built with
# the sources as a subproject, it has the windows-x86 tree's helper copied
# beside it, and starts it by name.
find_program(PKG_CONFIG_PROGRAM NAMES pkg-config pkgconf REQUIRED)
foreach(mode find-package pkg-config subproject)
  add_test(NAME kit.${mode}
    COMMAND "${CMAKE_COMMAND}" -DMODE=${mode} "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
            "-DBUILD_DIR=${CMAKE_BINARY_DIR}" "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/kit-${mode}"
            "-DGENERATOR=${CMAKE_GENERATOR}" "-DC_COMPILER=${CMAKE_C_COMPILER}"
            "-DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}" "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
            -DSUFFIX=.exe -DWINDOWS_PATHS=ON "-DPKG_CONFIG=${PKG_CONFIG_PROGRAM}"
            "-DHELPER=${MACHINE_ID_X86_BUILD_DIR}/cpu-fingerprint/cpu-fingerprint.exe"
            "-DREFERENCE=${MACHINE_ID_HOST_BUILD_DIR}/machine-id/machine-id,${MACHINE_ID_HOST_BUILD_DIR}/cpu-fingerprint/cpu-fingerprint"
            "-DX86_BUILD_DIR=${MACHINE_ID_X86_BUILD_DIR}" -DSUBPROJECT_PROGRAMS=machine-id/machine-id.exe
            -DSUBPROJECT_HELPER=cpu-fingerprint.exe
            "-DKEY=${HANDSHAKE_FIRST_MASK_VALUE},${HANDSHAKE_MULTIPLIER_VALUE},${HANDSHAKE_SECOND_MASK_VALUE},${HANDSHAKE_ADDEND_VALUE}"
            -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-consumer.cmake")
  set_tests_properties(kit.${mode} PROPERTIES LABELS slow
    FIXTURES_REQUIRED "wine;host-key;x86-key" ENVIRONMENT "${wine_env}")
endforeach()

include(derived.cmake)
