# SPDX-License-Identifier: MIT
# For both Windows trees, 32- and 64-bit, after wine.cmake (wine_env).
# The processors a helper is bound to, over the processor information lists
# of the fixture topologies.
add_executable(processor-kinds-check unit/processor_kinds_check_windows.c)
target_include_directories(processor-kinds-check PRIVATE support)
target_link_libraries(processor-kinds-check PRIVATE
  machine_id_processor_kinds machine_id_processor_kinds_windows)
target_link_options(processor-kinds-check PRIVATE -static)
add_test(NAME processor-kinds.wine COMMAND processor-kinds-check)
set_tests_properties(processor-kinds.wine PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${wine_env}")

# The helper's binding with the system's kinds replaced: processor 0's
# kind, a refusal, and a job's confinement outside that kind.
add_executable(binding-check library/binding_check_windows.c support/self_check.c)
target_include_directories(binding-check PRIVATE support)
target_link_libraries(binding-check PRIVATE machine_id_query)
target_link_options(binding-check PRIVATE -static -municode)
# The probe is the 32-bit tree's in both.
if(TARGET probe-helper)
  set(binding_probe "$<TARGET_FILE:probe-helper>")
  set(binding_fixtures wine)
else()
  set(binding_probe "${MACHINE_ID_X86_BUILD_DIR}/tests/probe-helper.exe")
  set(binding_fixtures wine x86-key)
endif()
add_test(NAME binding.wine COMMAND binding-check "Z:${binding_probe}")
set_tests_properties(binding.wine PROPERTIES TIMEOUT 120 PASS_REGULAR_EXPRESSION "(^|\n)0 failed\n"
  SKIP_REGULAR_EXPRESSION "SKIP: " FIXTURES_REQUIRED "${binding_fixtures}" ENVIRONMENT "${wine_env}")
