# SPDX-License-Identifier: MIT
# The library in the caller's own process, against the real helpers
# and the probe beside the test (where a bare name is looked for): the POSIX
# suites in a native tree, the Windows checks in the 32-bit Windows tree.
# Included by host.cmake and windows.cmake, after the probe (the
# probe-helper target) and, in the Windows tree, after wine.cmake (wine_env).

if(NOT WIN32)
  # Each test runs again with no pidfd (pidfd_open and clone's CLONE_PIDFD
  # refused), and again with waitid refusing a pidfd.
  add_executable(query-test library/query_test.cpp support/query_support.cpp
    support/reference_identifiers.cpp)
  target_include_directories(query-test PRIVATE support "${machine_id_test_keys_dir}")
  target_link_libraries(query-test PRIVATE machine_id_query GTest::gtest)
  target_compile_definitions(query-test PRIVATE
    "CPU_FINGERPRINT=\"$<TARGET_FILE:cpu-fingerprint>\""
    "PLATFORM_UUID=\"$<TARGET_FILE:platform-uuid>\""
    "PROBE=\"$<TARGET_FILE:probe-helper>\"")
  gtest_discover_tests(query-test DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 60)
  gtest_discover_tests(query-test DISCOVERY_MODE PRE_TEST TEST_PREFIX no-pidfd.
    EXTRA_ARGS --no-pidfd PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
  gtest_discover_tests(query-test DISCOVERY_MODE PRE_TEST TEST_PREFIX no-pidfd-wait.
    EXTRA_ARGS --no-pidfd-wait PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)

  # The library inside hostile hosts, one row each (a cancelled thread, a
  # small stack, a careless handler, no close_range).
  add_executable(hostile-spawn-test library/hostile_spawn_test.cpp support/query_support.cpp)
  target_include_directories(hostile-spawn-test PRIVATE support)
  target_link_libraries(hostile-spawn-test PRIVATE machine_id_query GTest::gtest_main)
  target_compile_definitions(hostile-spawn-test PRIVATE "PROBE=\"$<TARGET_FILE:probe-helper>\"")
  gtest_discover_tests(hostile-spawn-test DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)

  # The library with a fake random source linked in place of the system's: an
  # object of the program's own, so the archive's random source is never taken.
  add_executable(query-fake-random-test
    library/query_fake_random_test.cpp support/fake_random.cpp)
  target_include_directories(query-fake-random-test PRIVATE support)
  target_link_libraries(query-fake-random-test PRIVATE machine_id_query GTest::gtest_main)
  target_compile_definitions(query-fake-random-test PRIVATE "PROBE=\"$<TARGET_FILE:probe-helper>\"")
  gtest_discover_tests(query-fake-random-test DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 60)
else()
  # A self-checking program beside the probe, which it copies into its
  # scratch folder.
  add_executable(query-check library/query_check_windows.c support/self_check.c)
  target_include_directories(query-check PRIVATE support "${machine_id_test_keys_dir}")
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
  add_executable(query-fake-random-check library/query_fake_random_windows.c support/self_check.c)
  target_include_directories(query-fake-random-check PRIVATE support)
  target_link_libraries(query-fake-random-check PRIVATE machine_id_query)
  target_link_options(query-fake-random-check PRIVATE -static -municode)
  add_test(NAME query-fake-random.wine COMMAND query-fake-random-check)
  set_tests_properties(query-fake-random.wine PROPERTIES TIMEOUT 60 PASS_REGULAR_EXPRESSION "(^|\n)0 failed\n"
    FIXTURES_REQUIRED wine ENVIRONMENT "${wine_env}")
endif()
