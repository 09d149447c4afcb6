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
