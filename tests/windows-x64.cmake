# SPDX-License-Identifier: MIT
# Tests of the 64-bit Windows caller. Its machine-id.exe runs under a 64-bit
# Wine prefix and starts the 32-bit helper and probe of the windows-x86 tree
# through WoW64, as a 64-bit program on Windows starts the one helper shipped.
# It builds no helper of the table (tools.cmake); it adds its archive's lines
# to package-contents.txt.

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "Wine was not found: install wine, wine32 and wine64 to test the Windows build")
endif()

# The libraries for Visual Studio: what the kit holds of them, their tests.
include(windows-msvc.cmake)

machine_id_script_test(build.same-key-as-windows-x86 scripts/same-key.cmake
  "-DHOST_CACHE=${MACHINE_ID_X86_BUILD_DIR}/CMakeCache.txt" -DPRESET=windows-x86)
set_tests_properties(build.same-key-as-windows-x86 PROPERTIES FIXTURES_SETUP x86-key)

# This tree's own 64-bit prefix and server, beside the windows-x86 tree's.
include(wine.cmake)
add_wine_fixture(win64)

# The 64-bit machine-id.exe reads the 32-bit helper's identifier, the one
# the native build reads, and leaves it (the probe) on processor 0's kind.
machine_id_python_test(machine-id.wine64 scripts/check_machine_id.py --windows-paths
  "${CMAKE_CURRENT_BINARY_DIR}/machine-id-wine64"
  "${MACHINE_ID_X86_BUILD_DIR}/cpu-fingerprint/cpu-fingerprint.exe"
  "${MACHINE_ID_X86_BUILD_DIR}/tests/probe-helper.exe" ${PROJECT_VERSION} ${machine_id_test_key}
  --reference ${machine_id_host_reference} --command ${CMAKE_CROSSCOMPILING_EMULATOR}
  $<TARGET_FILE:machine-id>)
set_tests_properties(machine-id.wine64 PROPERTIES
  FIXTURES_REQUIRED "wine;host-key;x86-key" ENVIRONMENT "${wine_env};LC_ALL=C.UTF-8")

# The library's external names are its own.
add_test(NAME symbols.library COMMAND ${machine_id_symbols_check}
  $<TARGET_FILE:machine_id_query> $<TARGET_FILE:machine_id_derived>)

include(windows-kinds.cmake)

# The Visual Studio libraries, and a 64-bit program of MSVC's ABI linking
# them, starting the 32-bit helper.
machine_id_msvc_tests("${MACHINE_ID_X86_BUILD_DIR}/cpu-fingerprint/cpu-fingerprint.exe" x64
  "wine;host-key;x86-key")

# Plug-in DLLs and the library's DLL, 64-bit, loaded by LoadLibraryW from
# folders of their own beside the 32-bit helper.
set(plugin_helper "${MACHINE_ID_X86_BUILD_DIR}/cpu-fingerprint/cpu-fingerprint.exe")
set(plugin_helper_name cpu-fingerprint.exe)
set(plugin_decoy "${MACHINE_ID_X86_BUILD_DIR}/tests/probe-helper.exe")
set(plugin_reference ${machine_id_host_reference})
include(plugins/plugins.cmake)

add_test(NAME pe.machine-id COMMAND ${machine_id_python} "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_pe.py"
  caller x86-64 $<TARGET_FILE:machine-id>)

# The kit alone: the helpers to ship are the windows-x86 tree's.
machine_id_archive_holds(machine-id-helpers-caller-kit-${PROJECT_VERSION}-windows-x64.zip
  bin/machine-id.exe ${caller_kit_files} ${caller_kit_export_file})
machine_id_script_test(package.contents scripts/check-package.cmake WORK_DIR package NEEDS archives
  "-DBUILD_DIR=${PROJECT_BINARY_DIR}" "-DTOP=machine-id-helpers-${PROJECT_VERSION}-windows-x64"
  "-DCONTENTS=${machine_id_package_contents}")

# An integrator's 64-bit program built against this kit (find_package, and
# pkg-config with this toolchain's compiler) reads the 32-bit helper's
# identifier: bcrypt and the rest come with the kit's one line. Built with
# the sources as a subproject, it has the windows-x86 tree's helper copied
# beside it, and starts it by name.
find_program(PKG_CONFIG_PROGRAM NAMES pkg-config pkgconf REQUIRED)
set(consumer_modes find-package pkg-config subproject)
machine_id_list_setting(emulator EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
machine_id_list_setting(reference REFERENCE ${machine_id_host_reference})
machine_id_kit_consumer_tests(MODES ${consumer_modes} SETTINGS
  "-DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}" ${emulator}
  -DSUFFIX=.exe -DWINDOWS_PATHS=ON "-DPKG_CONFIG=${PKG_CONFIG_PROGRAM}"
  "-DHELPER=${MACHINE_ID_X86_BUILD_DIR}/cpu-fingerprint/cpu-fingerprint.exe" ${reference}
  "-DX86_BUILD_DIR=${MACHINE_ID_X86_BUILD_DIR}" -DSUBPROJECT_PROGRAMS=machine-id/machine-id.exe
  -DSUBPROJECT_HELPER=cpu-fingerprint.exe)
list(TRANSFORM consumer_modes PREPEND kit.)
set_tests_properties(${consumer_modes} PROPERTIES
  FIXTURES_REQUIRED "wine;host-key;x86-key" ENVIRONMENT "${wine_env}")

