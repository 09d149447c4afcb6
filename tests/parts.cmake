# SPDX-License-Identifier: MIT
# Parts of the product that tests link alone, with fixtures or fakes of
# their own in place of the rest, built as the product builds them and only
# for the tests that link them.

# Sets out_var to the sources of the product's target whose names match
# regex, as paths: the sources that tree builds it from.
function(machine_id_part_sources out_var target regex)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  list(FILTER sources INCLUDE REGEX "${regex}")
  list(TRANSFORM sources PREPEND "${folder}/")
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()

# The library: the processor-kinds rule, a platform's reading of the
# kinds (Linux's on every system but Windows, over fixture trees), Linux's
# spawn with the tree's release of its stack.
if(TARGET machine_id_query)
  set(caller "${PROJECT_SOURCE_DIR}/caller")
  add_library(machine_id_processor_kinds OBJECT EXCLUDE_FROM_ALL "${caller}/processor_kinds.c")
  set(parts machine_id_processor_kinds)
  if(WIN32)
    add_library(machine_id_processor_kinds_windows OBJECT EXCLUDE_FROM_ALL
      "${caller}/processor_kinds_windows.c")
    list(APPEND parts machine_id_processor_kinds_windows)
  else()
    add_library(machine_id_processor_kinds_linux OBJECT EXCLUDE_FROM_ALL
      "${caller}/processor_kinds_linux.c")
    list(APPEND parts machine_id_processor_kinds_linux)
  endif()
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    machine_id_part_sources(stack machine_id_query "^spawn_stack(_sanitize)?_linux\\.c$")
    add_library(machine_id_spawn_setup_linux OBJECT EXCLUDE_FROM_ALL "${caller}/spawn_setup_linux.c"
      ${stack})
    list(APPEND parts machine_id_spawn_setup_linux)
  endif()
  foreach(part IN LISTS parts)
    machine_id_caller_c99(${part})
    target_include_directories(${part} PUBLIC "${caller}")
    target_link_libraries(${part} PUBLIC machine_id_caller)  # the generated headers
  endforeach()
endif()

# The command's own sources, for the test that links a random source that
# always fails in place of the library's.
if(TARGET machine-id AND TARGET machine_id_query AND NOT WIN32)
  machine_id_part_sources(sources machine-id "\\.c$")
  add_library(machine_id_command OBJECT EXCLUDE_FROM_ALL ${sources})
  target_link_libraries(machine_id_command PRIVATE machine_id_derived machine_id_query machine_id_caller_c_options)
  target_compile_definitions(machine_id_command PRIVATE
    $<TARGET_PROPERTY:machine-id,COMPILE_DEFINITIONS>)
endif()

# platform-uuid's main under another name, for the tests that call it with a
# recording fake.
if(TARGET machine_id_platform_uuid_logic)
  machine_id_part_sources(sources platform-uuid "^main\\.cpp$")
  add_library(machine_id_platform_uuid_main OBJECT EXCLUDE_FROM_ALL ${sources})
  target_compile_definitions(machine_id_platform_uuid_main PRIVATE main=platform_uuid_main)
  target_link_libraries(machine_id_platform_uuid_main PRIVATE
    machine_id_platform_uuid_logic machine_id_broken_pipe machine_id_handshake machine_id_tool_options)
endif()

# cpu-fingerprint's main under another name, for the tests that call it
# with a fake cpuid_query (on every system, as its logic is built); and the
# real cpuid_query alone, where the tool is built, for the check that it
# honours its sub-leaf.
if(TARGET machine_id_cpu_fingerprint_logic)
  add_library(machine_id_cpu_fingerprint_main OBJECT EXCLUDE_FROM_ALL
    "${PROJECT_SOURCE_DIR}/cpu-fingerprint/main.cpp")
  target_compile_definitions(machine_id_cpu_fingerprint_main PRIVATE main=cpu_fingerprint_main)
  target_link_libraries(machine_id_cpu_fingerprint_main PRIVATE
    machine_id_cpu_fingerprint_logic machine_id_broken_pipe machine_id_handshake machine_id_tool_options)
endif()
if(TARGET cpu-fingerprint)
  machine_id_part_sources(sources cpu-fingerprint "^cpuid_x86\\.cpp$")
  add_library(machine_id_cpuid_x86 OBJECT EXCLUDE_FROM_ALL ${sources})
  target_include_directories(machine_id_cpuid_x86 PUBLIC "${PROJECT_SOURCE_DIR}/cpu-fingerprint")
  target_link_libraries(machine_id_cpuid_x86 PRIVATE machine_id_tool_options)
endif()
