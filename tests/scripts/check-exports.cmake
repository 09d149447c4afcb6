# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# What a shared library or plug-in exports, read from its dynamic symbol
# table as the system's loader sees it: every name in EXPECTED, and no other
# name (a plug-in's runtime names aside: for a file whose EXPECTED holds no
# machine_id_ name, only names with that prefix count as others).
#   -DFORMAT=elf|pe|macho -DTOOL=nm (elf), objdump (pe), llvm-objdump (macho)
#   -DFILE= -DEXPECTED=name,... (undecorated) [-DARCHS=x86_64,arm64 (macho: each slice)]
#   [-DSONAME=elf: the SONAME it must carry] [-DREADELF=] [-DINSTALL_NAME=macho: its install name]
string(REPLACE "," ";" expected "${EXPECTED}")
list(SORT expected)
set(prefix_only ON)
foreach(name IN LISTS expected)
  if(name MATCHES "^machine_id_")
    set(prefix_only OFF)
  endif()
endforeach()

# The names FILE exports (for one slice, arch), undecorated.
function(exported arch out)
  if(FORMAT STREQUAL "elf")
    execute_process(COMMAND "${TOOL}" -D --defined-only -P "${FILE}"
      OUTPUT_VARIABLE listing RESULT_VARIABLE failed ERROR_VARIABLE err)
    set(pattern "^([^ ]+) [A-Za-z] ")
  elseif(FORMAT STREQUAL "pe")
    execute_process(COMMAND "${TOOL}" -p "${FILE}"
      OUTPUT_VARIABLE listing RESULT_VARIABLE failed ERROR_VARIABLE err)
    # The export table's names: "[Ordinal/Name Pointer] Table" lines "[   0] name".
    string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[ 0-9]+\\] [^\n]+\n)*)"
      _ "${listing}")
    set(listing "${CMAKE_MATCH_1}")
    set(pattern "^[ \t]+\\[[ 0-9]+\\] ([^ \t]+)$")
  else()
    execute_process(COMMAND "${TOOL}" --macho --exports-trie "--arch=${arch}" "${FILE}"
      OUTPUT_VARIABLE listing RESULT_VARIABLE failed ERROR_VARIABLE err)
    set(pattern "^0x[0-9A-Fa-f]+ +_([^ ]+)")
  endif()
  if(failed)
    message(FATAL_ERROR "${TOOL} on ${FILE} failed:\n${err}")
  endif()
  string(REPLACE "\n" ";" listing "${listing}")
  set(names "")
  foreach(line IN LISTS listing)
    if(line MATCHES "${pattern}")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

string(REPLACE "," ";" ARCHS "${ARCHS}")
if(NOT ARCHS)
  set(ARCHS -)
endif()
set(problems "")
foreach(arch IN LISTS ARCHS)
  exported("${arch}" names)
  set(others "")
  foreach(name IN LISTS names)
    if(NOT name IN_LIST expected AND (NOT prefix_only OR name MATCHES "^machine_id_"))
      list(APPEND others "${name}")
    endif()
  endforeach()
  set(missing "")
  foreach(name IN LISTS expected)
    if(NOT name IN_LIST names)
      list(APPEND missing "${name}")
    endif()
  endforeach()
  if(others OR missing)
    string(APPEND problems "\n  ${arch}: exports besides: ${others}; lacks: ${missing}")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "${FILE} does not export exactly ${EXPECTED}:${problems}")
endif()

if(SONAME)
  execute_process(COMMAND "${READELF}" -d "${FILE}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed OR NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[${SONAME}\\]")
    message(FATAL_ERROR "${FILE} has not the SONAME ${SONAME}:\n${dynamic}")
  endif()
endif()
if(INSTALL_NAME)
  foreach(arch IN LISTS ARCHS)
    execute_process(COMMAND "${TOOL}" --macho --dylib-id "--arch=${arch}" "${FILE}"
      OUTPUT_VARIABLE id RESULT_VARIABLE failed)
    if(failed OR NOT id MATCHES "\n${INSTALL_NAME}\n")
      message(FATAL_ERROR "${FILE} (${arch}) has not the install name ${INSTALL_NAME}:\n${id}")
    endif()
  endforeach()
endif()
message(STATUS "${FILE} exports exactly: ${EXPECTED}")
