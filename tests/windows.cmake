# SPDX-License-Identifier: MIT
# Tests of the Windows build. The .exe runs under Wine; the caller-level
# runner and the native program it is compared with come from the host build.

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "Wine was not found: install wine and wine32 to test the Windows build")
endif()

set(exe $<TARGET_FILE:cpu-fingerprint>)

# A 32-bit prefix, even where Wine could make it 64-bit.
include(wine.cmake)
add_wine_fixture(win32)

# The sub-leaf check, as a Windows program of its own.
target_link_options(cpuid-subleaf-check PRIVATE -static)
set_tests_properties(cpuid.honours-subleaf PROPERTIES
  FIXTURES_REQUIRED wine ENVIRONMENT "${wine_env}")

add_test(NAME caller.cpu-fingerprint.wine
  COMMAND "${MACHINE_ID_HOST_BUILD_DIR}/tests/caller-test" --tool=${exe}
          "--emulator=${CMAKE_CROSSCOMPILING_EMULATOR}" --form=32 --identifier=cpu
          ${handshake_args}
          "--native=${MACHINE_ID_HOST_BUILD_DIR}/cpu-fingerprint/cpu-fingerprint")
set_tests_properties(caller.cpu-fingerprint.wine PROPERTIES
  FIXTURES_REQUIRED "wine;host-key" ENVIRONMENT "${wine_env}")

add_test(NAME pe.cpu-fingerprint
  COMMAND "${CMAKE_COMMAND}" -DEXE=${exe} "-DOBJDUMP=${CMAKE_OBJDUMP}"
          "-DWINDRES=${CMAKE_RC_COMPILER}" "-DNAME=${PROJECT_NAME}" "-DVERSION=${PROJECT_VERSION}"
          -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-pe.cmake")

add_test(NAME build.reproducible
  COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
          "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/reproducible"
          "-DBUILD_TYPE=${CMAKE_BUILD_TYPE}" "-DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}"
          "-DFILES=cpu-fingerprint/cpu-fingerprint.exe"
          -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/reproducible.cmake")
set_tests_properties(build.reproducible PROPERTIES LABELS slow)

# Signing with the integrator's certificate: a throw-away one here.
find_program(OPENSSL_PROGRAM openssl REQUIRED)
find_program(MACHINE_ID_OSSLSIGNCODE osslsigncode REQUIRED)
add_test(NAME sign.self-signed
  COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
          "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/signing" "-DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}"
          "-DOPENSSL=${OPENSSL_PROGRAM}" "-DOSSLSIGNCODE=${MACHINE_ID_OSSLSIGNCODE}"
          "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DUNSIGNED=${exe}
          "-DMACHINE_ID=${MACHINE_ID_HOST_BUILD_DIR}/machine-id/machine-id"
          -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-signing.cmake")
set_tests_properties(sign.self-signed PROPERTIES LABELS slow
  FIXTURES_REQUIRED "wine;host-key" ENVIRONMENT "${wine_env}")

add_test(NAME package.contents
  COMMAND "${CMAKE_COMMAND}" "-DBUILD_DIR=${CMAKE_BINARY_DIR}"
          "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/package" "-DTOP=machine-id-helpers-${PROJECT_VERSION}-windows-x86"
          "-DARCHIVES=machine-id-helpers-${PROJECT_VERSION}-windows-x86.zip=ship/cpu-fingerprint.exe,${helpers_docs};machine-id-helpers-caller-kit-${PROJECT_VERSION}-windows-x86.zip=bin/machine-id.exe,${caller_kit_files},${caller_kit_export_file}"
          -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-package.cmake")

# The library's external names are its own: i386 C names start with "_".
add_test(NAME symbols.library
  COMMAND "${CMAKE_COMMAND}" "-DNM=${CMAKE_NM}" "-DLIBRARY=$<TARGET_FILE:machine_id_query>"
          -DDECORATION=_ -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-symbols.cmake")

# A program with the names the library's internals once had (three of them
# on Windows): it links, none is called, its challenges are fresh.
add_executable(old-names-test support/old_names.c)
target_link_libraries(old-names-test PRIVATE machine_id_query machine_id_caller_c_options)
target_link_options(old-names-test PRIVATE -static)
add_test(NAME query.old-names COMMAND old-names-test "Z:${exe}")
set_tests_properties(query.old-names PROPERTIES
  FIXTURES_REQUIRED wine ENVIRONMENT "${wine_env}")

# The caller as integrators get it: its Windows floor, read from its imports.
add_test(NAME pe.machine-id
  COMMAND "${CMAKE_COMMAND}" "-DEXE=$<TARGET_FILE:machine-id>" "-DOBJDUMP=${CMAKE_OBJDUMP}"
          -DFORMAT=pei-i386 -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-pe-caller.cmake")

# The caller library's Windows half: machine-id.exe starts the .exe through
# CreateProcessW from a folder whose name has spaces, on processor 0's kind.
# Wine reads its arguments in the locale's encoding: UTF-8 for the non-ASCII
# folder's name.
add_executable(probe-helper support/probe_windows.c)
target_link_options(probe-helper PRIVATE -static)
target_compile_definitions(probe-helper PRIVATE _WIN32_WINNT=0x0601)  # FILE_NAME_INFO
add_test(NAME machine-id.wine
  COMMAND "${CMAKE_COMMAND}"
          "-DCOMMAND=${CMAKE_CROSSCOMPILING_EMULATOR},$<TARGET_FILE:machine-id>"
          "-DHELPER=${exe}" "-DPROBE=$<TARGET_FILE:probe-helper>" -DEXT=.exe -DWINDOWS_PATHS=ON
          "-DREFERENCE=${MACHINE_ID_HOST_BUILD_DIR}/machine-id/machine-id,${MACHINE_ID_HOST_BUILD_DIR}/cpu-fingerprint/cpu-fingerprint"
          "-DVERSION=${PROJECT_VERSION}" "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/machine-id-wine"
          -P "${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-machine-id.cmake")
set_tests_properties(machine-id.wine PROPERTIES
  FIXTURES_REQUIRED "wine;host-key" ENVIRONMENT "${wine_env};LC_ALL=C.UTF-8")

# The processors a helper is bound to, over the processor information lists
# of the fixture topologies.
add_executable(processor-kinds-check unit/processor_kinds_check_windows.c
  "${PROJECT_SOURCE_DIR}/caller/processor_kinds.c" "${PROJECT_SOURCE_DIR}/caller/processor_kinds_windows.c")
target_include_directories(processor-kinds-check PRIVATE support "${PROJECT_SOURCE_DIR}/caller")
target_compile_definitions(processor-kinds-check PRIVATE _WIN32_WINNT=0x0601)
target_link_options(processor-kinds-check PRIVATE -static)
add_test(NAME processor-kinds.wine COMMAND processor-kinds-check)
set_tests_properties(processor-kinds.wine PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${wine_env}")

# The library in a Windows caller's own process: a self-checking program
# beside the probe, which it copies into its scratch folder.
add_executable(query-check query/query_check_windows.c)
target_link_libraries(query-check PRIVATE machine_id_query)
target_link_options(query-check PRIVATE -static -municode)
add_test(NAME query.wine
  COMMAND query-check "Z:${CMAKE_CURRENT_BINARY_DIR}/query-check")
# A process left running would keep the test's output open: end it in time.
# A program that faults under Wine still exits 0: passed only by its last line.
set_tests_properties(query.wine PROPERTIES TIMEOUT 300 PASS_REGULAR_EXPRESSION "(^|\n)0 failed\n"
  FIXTURES_REQUIRED wine ENVIRONMENT "${wine_env};LC_ALL=C.UTF-8")

# The same library with a random source of the test's own, beside the probe:
# a pipe of the name the call would take, made first, is not the call's.
add_executable(query-fake-random-check query/query_fake_random_windows.c)
target_include_directories(query-fake-random-check PRIVATE "${PROJECT_SOURCE_DIR}/caller")
target_link_libraries(query-fake-random-check PRIVATE machine_id_query)
target_link_options(query-fake-random-check PRIVATE -static -municode)
add_test(NAME query-fake-random.wine COMMAND query-fake-random-check)
set_tests_properties(query-fake-random.wine PROPERTIES TIMEOUT 60 PASS_REGULAR_EXPRESSION "(^|\n)0 failed\n"
  FIXTURES_REQUIRED wine ENVIRONMENT "${wine_env}")

include(derived.cmake)
