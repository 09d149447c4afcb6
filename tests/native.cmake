# SPDX-License-Identifier: MIT
# What both native trees test (host.cmake, macos-native.cmake): the logic
# behind its seams, in-process, and an integrator's program built against
# the kit.

if(APPLE)
  # Test programs link this Mac's own GoogleTest: built for this Mac alone.
  set(CMAKE_OSX_ARCHITECTURES "${CMAKE_HOST_SYSTEM_PROCESSOR}")
  set(CMAKE_OSX_DEPLOYMENT_TARGET "")
endif()
find_package(GTest REQUIRED)

# In-process: the logic behind its seams. Each tool's main is linked in
# under another name, to be called with fakes.
add_executable(unit-tests
  unit/handshake_test.cpp
  unit/fingerprint_test.cpp
  unit/platform_uuid_test.cpp
  unit/main_test.cpp
  unit/caller_header_test.cpp
  support/fake_cpuid.cpp
  support/fake_platform.cpp)
target_include_directories(unit-tests PRIVATE support)
target_link_libraries(unit-tests PRIVATE
  machine_id_cpu_fingerprint_main machine_id_platform_uuid_main
  machine_id_handshake machine_id_caller machine_id_cpu_fingerprint_logic
  machine_id_platform_uuid_logic machine_id_broken_pipe GTest::gtest_main)
target_compile_definitions(unit-tests PRIVATE
  RECORDED_CPUID_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data/cpuid")
gtest_discover_tests(unit-tests DISCOVERY_MODE PRE_TEST)

# The callers' header built with a key whose band ends at the 32-bit edges.
add_executable(caller-band-edge-test unit/caller_band_edge_test.cpp)
target_include_directories(caller-band-edge-test PRIVATE
  "${machine_id_test_keys_dir}/edge" "${PROJECT_SOURCE_DIR}/caller" "${PROJECT_SOURCE_DIR}/handshake"
  "${PROJECT_BINARY_DIR}/caller/include")
target_link_libraries(caller-band-edge-test PRIVATE GTest::gtest_main)
gtest_discover_tests(caller-band-edge-test DISCOVERY_MODE PRE_TEST)

# Worked examples of the formula in both forms, and the callers' header
# built with the example key.
add_executable(known-answers-test unit/known_answers_test.cpp)
target_include_directories(known-answers-test PRIVATE
  "${machine_id_test_keys_dir}/example" "${PROJECT_SOURCE_DIR}/caller"
  "${PROJECT_SOURCE_DIR}/handshake" "${PROJECT_BINARY_DIR}/caller/include")
target_link_libraries(known-answers-test PRIVATE machine_id_handshake GTest::gtest_main)
gtest_discover_tests(known-answers-test DISCOVERY_MODE PRE_TEST)

# The query's common rules over a fake of the platform beneath them.
add_executable(query-rules-test unit/query_rules_test.cpp
  "${PROJECT_SOURCE_DIR}/caller/machine_id_query.c" "${PROJECT_SOURCE_DIR}/caller/fresh_challenge.c"
  support/fake_random.cpp)
# Its fake platform's paths are POSIX's, in the storage POSIX sizes.
target_include_directories(query-rules-test PRIVATE support "${PROJECT_SOURCE_DIR}/caller/platform/posix")
target_link_libraries(query-rules-test PRIVATE machine_id_caller GTest::gtest_main)
gtest_discover_tests(query-rules-test DISCOVERY_MODE PRE_TEST)

# All 2^32 challenges: optimised whatever the build type, for a run of seconds.
add_executable(challenge-space-test unit/challenge_space_test.cpp)
target_include_directories(challenge-space-test PRIVATE support)
target_compile_options(challenge-space-test PRIVATE -O2)
target_link_libraries(challenge-space-test PRIVATE machine_id_handshake GTest::gtest_main)
add_test(NAME handshake.challenge-space COMMAND challenge-space-test)
set_tests_properties(handshake.challenge-space PROPERTIES LABELS "slow;exhaustive")

# The macOS spawn set-up, compiled here against macOS's <spawn.h> values with
# a recording fake of the attribute calls in place of the C library's: no
# target of the library's holds it outside a macOS build.
add_executable(spawn-setup-macos-test
  unit/spawn_setup_macos_test.cpp "${PROJECT_SOURCE_DIR}/caller/spawn_setup_macos.c")
target_include_directories(spawn-setup-macos-test BEFORE PRIVATE
  support/macos_spawn "${PROJECT_SOURCE_DIR}/caller")
target_link_libraries(spawn-setup-macos-test PRIVATE machine_id_caller GTest::gtest_main)
gtest_discover_tests(spawn-setup-macos-test DISCOVERY_MODE PRE_TEST)

# The processors a helper is bound to, over fixture sysfs trees.
add_executable(processor-kinds-test unit/processor_kinds_test.cpp)
target_include_directories(processor-kinds-test PRIVATE support)
target_link_libraries(processor-kinds-test PRIVATE
  machine_id_processor_kinds machine_id_processor_kinds_linux GTest::gtest_main)
gtest_discover_tests(processor-kinds-test DISCOVERY_MODE PRE_TEST)

# The Linux spawn binding with the system's kinds replaced.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_executable(spawn-binding-linux-test unit/spawn_binding_linux_test.cpp)
  target_include_directories(spawn-binding-linux-test PRIVATE support)
  target_link_libraries(spawn-binding-linux-test PRIVATE
    machine_id_spawn_setup_linux machine_id_processor_kinds GTest::gtest_main)
  gtest_discover_tests(spawn-binding-linux-test DISCOVERY_MODE PRE_TEST)
  add_executable(spawn-own-executable-linux-test unit/spawn_own_executable_linux_test.cpp)
  # The spawn's path of the calling program, with the rest of the spawn as built.
  target_link_libraries(spawn-own-executable-linux-test PRIVATE machine_id_spawn_setup_linux
    machine_id_processor_kinds machine_id_processor_kinds_linux GTest::gtest_main)
  gtest_discover_tests(spawn-own-executable-linux-test DISCOVERY_MODE PRE_TEST)
endif()

# An integrator's program built against the kit as build systems take it:
# find_package and pkg-config on the installed kit, add_subdirectory on the
# sources; each reads the real helper's identifier.
if(APPLE)
  find_program(PKG_CONFIG_PROGRAM NAMES pkg-config pkgconf)
else()
  find_program(PKG_CONFIG_PROGRAM NAMES pkg-config pkgconf REQUIRED)
endif()
set(consumer_modes find-package subproject)
if(PKG_CONFIG_PROGRAM)
  list(APPEND consumer_modes pkg-config)
endif()
# The helper the kits are tried with, and what the subproject must build.
if(TARGET cpu-fingerprint)
  set(kit_helper cpu-fingerprint)
else()
  set(kit_helper platform-uuid)
endif()
set(subproject_programs "")
foreach(program cpu-fingerprint machine-id platform-uuid)
  if(TARGET ${program})
    list(APPEND subproject_programs ${program}/${program})
  endif()
endforeach()
machine_id_list_setting(subproject_programs SUBPROJECT_PROGRAMS ${subproject_programs})
machine_id_list_setting(reference REFERENCE $<TARGET_FILE:machine-id> $<TARGET_FILE:${kit_helper}>)
machine_id_kit_consumer_tests(MODES ${consumer_modes} SETTINGS
  "-DPKG_CONFIG=${PKG_CONFIG_PROGRAM}" "-DHELPER=$<TARGET_FILE:${kit_helper}>" ${reference}
  ${subproject_programs} "-DSUBPROJECT_HELPER=${kit_helper}/${kit_helper}")
