# SPDX-License-Identifier: MIT
# Tests of the Windows build. The .exe runs under Wine; the caller-level
# runner and the native program it is compared with come from the host build.
# Reads the helpers' table (tools.cmake: machine_id_tools, machine_id_tool)
# and adds its archives' lines to package-contents.txt.

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "Wine was not found: install wine and wine32 to test the Windows build")
endif()

set(exe $<TARGET_FILE:cpu-fingerprint>)

# The libraries for Visual Studio: what the kit holds of them, their tests.
include(windows-msvc.cmake)

# The real cpuid_query, on this platform, must honour its sub-leaf: a
# Windows program of its own.
add_executable(cpuid-subleaf-check support/cpuid_subleaf_check.cpp)
target_link_libraries(cpuid-subleaf-check PRIVATE machine_id_cpuid_x86)
target_link_options(cpuid-subleaf-check PRIVATE -static)
add_test(NAME cpuid.honours-subleaf COMMAND cpuid-subleaf-check)

# A 32-bit prefix, even where Wine could make it 64-bit.
include(wine.cmake)
add_wine_fixture(win32)

set_tests_properties(cpuid.honours-subleaf PROPERTIES SKIP_RETURN_CODE 77
  FIXTURES_REQUIRED wine ENVIRONMENT "${wine_env}")

machine_id_tool(cpu-fingerprint row)
add_test(NAME caller.cpu-fingerprint.wine
  COMMAND "${MACHINE_ID_HOST_BUILD_DIR}/tests/caller-test" --tool=${exe}
          "--emulator=${CMAKE_CROSSCOMPILING_EMULATOR}" --form=${row_form} --identifier=${row_writes}
          ${handshake_args}
          "--native=${MACHINE_ID_HOST_BUILD_DIR}/cpu-fingerprint/cpu-fingerprint")
set_tests_properties(caller.cpu-fingerprint.wine PROPERTIES
  FIXTURES_REQUIRED "wine;host-key" ENVIRONMENT "${wine_env}")

set(pe_check ${machine_id_python} "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_pe.py")
set(pe_helper_check helper "${PROJECT_NAME}" "${MACHINE_ID_HELPERS_VERSION}")
set(pe_caller_check caller i386)
add_test(NAME pe.cpu-fingerprint COMMAND ${pe_check} ${pe_helper_check} ${exe})

# The PE checks on copies of the programs with one header field changed
# (scripts/pe_fixture.py): a case's name, the program, the field, its new
# value, the check and what it must say.
set(pe_fixtures
  "gui|cpu-fingerprint|subsystem|2|helper|is not a console program"
  "no-nx|cpu-fingerprint|dll_characteristics|0x40|helper|lacks DYNAMIC_BASE or NX_COMPAT"
  "old-minimum-version|machine-id|os_version|5,1|caller|asks for Windows 5.1 ")
set(made "")
foreach(case IN LISTS pe_fixtures)
  machine_id_row("${case}" name program field value check expect)
  set(fixture "${CMAKE_CURRENT_BINARY_DIR}/pe-fixtures/${name}.exe")
  add_custom_command(OUTPUT "${fixture}"
    COMMAND ${machine_id_python} "${CMAKE_CURRENT_SOURCE_DIR}/scripts/pe_fixture.py"
            $<TARGET_FILE:${program}> "${fixture}" ${field} ${value}
    DEPENDS ${program} scripts/pe_fixture.py scripts/pe.py VERBATIM)
  list(APPEND made "${fixture}")
  add_test(NAME pe.fixture.${name} COMMAND ${pe_check} ${pe_${check}_check} "${fixture}")
  set_tests_properties(pe.fixture.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expect}")
endforeach()
add_custom_target(pe-fixtures ALL DEPENDS ${made})

machine_id_list_file(reproducible_files reproducible
  cpu-fingerprint/cpu-fingerprint.exe ${msvc_reproducible_files})
machine_id_script_test(build.reproducible scripts/reproducible.cmake
  "-DBUILD_TYPE=${CMAKE_BUILD_TYPE}" "-DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}"
  "-DFILES=${reproducible_files}")
set_tests_properties(build.reproducible PROPERTIES LABELS slow)

# Signing with the integrator's certificate: a throw-away one here.
find_program(OPENSSL_PROGRAM openssl REQUIRED)
find_program(MACHINE_ID_OSSLSIGNCODE osslsigncode REQUIRED)
machine_id_script_test(sign.self-signed scripts/check-signing.cmake WORK_DIR signing
  "-DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}"
  "-DOPENSSL=${OPENSSL_PROGRAM}" "-DOSSLSIGNCODE=${MACHINE_ID_OSSLSIGNCODE}"
  "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DUNSIGNED=${exe}
  "-DMACHINE_ID=${MACHINE_ID_HOST_BUILD_DIR}/machine-id/machine-id")
set_tests_properties(sign.self-signed PROPERTIES LABELS slow
  FIXTURES_REQUIRED "wine;host-key" ENVIRONMENT "${wine_env}")

machine_id_archive_holds(machine-id-helpers-${PROJECT_VERSION}-windows-x86.zip
  ${machine_id_shipped_tools} ${helpers_docs})
machine_id_archive_holds(machine-id-helpers-caller-kit-${PROJECT_VERSION}-windows-x86.zip
  bin/machine-id.exe ${caller_kit_files} ${caller_kit_export_file})
machine_id_script_test(package.contents scripts/check-package.cmake WORK_DIR package NEEDS archives
  "-DBUILD_DIR=${PROJECT_BINARY_DIR}" "-DTOP=machine-id-helpers-${PROJECT_VERSION}-windows-x86"
  "-DCONTENTS=${machine_id_package_contents}")

# The library's external names are its own: i386 C names start with "_".
add_test(NAME symbols.library COMMAND ${machine_id_symbols_check} --decoration=_
  $<TARGET_FILE:machine_id_query> $<TARGET_FILE:machine_id_derived>)

# A program with the names the library's internals once had (three of them
# on Windows): it links, none is called, its challenges are fresh.
add_executable(old-names-test support/old_names.c)
target_link_libraries(old-names-test PRIVATE machine_id_query machine_id_caller_c_options)
target_link_options(old-names-test PRIVATE -static)
add_test(NAME query.old-names COMMAND old-names-test "Z:${exe}")
set_tests_properties(query.old-names PROPERTIES
  FIXTURES_REQUIRED wine ENVIRONMENT "${wine_env}")

# machine-id.exe as integrators get it: its minimum Windows, read from its imports.
add_test(NAME pe.machine-id COMMAND ${pe_check} ${pe_caller_check} $<TARGET_FILE:machine-id>)

# The library's Windows half: machine-id.exe starts the .exe through
# CreateProcessW from a folder whose name has spaces, on processor 0's kind.
# Wine reads its arguments in the locale's encoding: UTF-8 for the non-ASCII
# folder's name.
add_executable(probe-helper support/probe_windows.c)
target_link_options(probe-helper PRIVATE -static)
target_compile_definitions(probe-helper PRIVATE _WIN32_WINNT=0x0601)  # FILE_NAME_INFO
machine_id_python_test(machine-id.wine scripts/check_machine_id.py --windows-paths
  "${CMAKE_CURRENT_BINARY_DIR}/machine-id-wine" ${exe} $<TARGET_FILE:probe-helper>
  ${PROJECT_VERSION} ${machine_id_test_key} --reference ${machine_id_host_reference}
  --command ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:machine-id>)
set_tests_properties(machine-id.wine PROPERTIES
  FIXTURES_REQUIRED "wine;host-key" ENVIRONMENT "${wine_env};LC_ALL=C.UTF-8")

include(windows-kinds.cmake)

# The Visual Studio libraries, and a program of MSVC's ABI linking them.
machine_id_msvc_tests("${exe}" x86 "wine;host-key")

# Plug-in DLLs and the library's DLL, loaded by LoadLibraryW from folders of their own.
set(plugin_helper ${exe})
set(plugin_helper_name cpu-fingerprint.exe)
set(plugin_decoy $<TARGET_FILE:probe-helper>)
set(plugin_reference ${machine_id_host_reference})
include(plugins/plugins.cmake)

# The library in a Windows caller's own process.
include(library/library.cmake)
