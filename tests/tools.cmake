# SPDX-License-Identifier: MIT
# The helpers, a row each, which every tree's test file reads (through
# machine_id_tool and machine_id_tools_here; scripts through the file
# ${machine_id_tools_file}): its name | the form of its response (32 or 64
# bits) | the platforms it is built for (MACHINE_ID_PLATFORM's names; a
# Windows tree's is the 32-bit one) | what it writes, as the caller-level
# runner's --identifier names it (cpu: a processor's fingerprint, uuid: a
# UUID's text).
set(machine_id_tool_table
  "cpu-fingerprint|32|linux,windows|cpu"
  "platform-uuid|64|linux,macos|uuid")

# Sets <prefix>_form, <prefix>_platforms (a list) and <prefix>_writes from
# tool name's row.
function(machine_id_tool name prefix)
  foreach(row IN LISTS machine_id_tool_table)
    machine_id_row("${row}" row_name form platforms writes)
    if(row_name STREQUAL name)
      string(REPLACE "," ";" platforms "${platforms}")
      set(${prefix}_form ${form} PARENT_SCOPE)
      set(${prefix}_platforms ${platforms} PARENT_SCOPE)
      set(${prefix}_writes ${writes} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no helper ${name} in tests/tools.cmake")
endfunction()

# Sets out_var to the helpers this tree builds: its platform's, where the
# helper's target is (a 64-bit Windows tree and Linux off x86 build fewer).
function(machine_id_tools_here out_var)
  set(here "")
  foreach(row IN LISTS machine_id_tool_table)
    string(REGEX MATCH "^[^|]+" name "${row}")
    machine_id_tool(${name} tool)
    if(MACHINE_ID_PLATFORM IN_LIST tool_platforms AND TARGET ${name})
      list(APPEND here ${name})
    endif()
  endforeach()
  set(${out_var} ${here} PARENT_SCOPE)
endfunction()

# This tree's helpers as scripts read them: a line "name form writes" each.
machine_id_tools_here(machine_id_tools)
set(machine_id_tools_file "${CMAKE_CURRENT_BINARY_DIR}/tools.txt")
set(lines "")
foreach(name IN LISTS machine_id_tools)
  machine_id_tool(${name} tool)
  string(APPEND lines "${name} ${tool_form} ${tool_writes}\n")
endforeach()
file(CONFIGURE OUTPUT "${machine_id_tools_file}" CONTENT "${lines}")

# Their files as the helpers' archive holds them.
list(TRANSFORM machine_id_tools REPLACE "(.+)" "ship/\\1${CMAKE_EXECUTABLE_SUFFIX}"
  OUTPUT_VARIABLE machine_id_shipped_tools)
