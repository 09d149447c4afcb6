# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# The Windows deliverable: PE32 i386 console program, msvcrt.dll its only
# import and from it only the start-up, atoi, fprintf with _iob and exit
# (never _exit, which skips the flush that writes the identifier out), ASLR
# and DEP kept, at most 4,096 bytes before any signature, with the project's
# version in its version resource, whose translation names its string block.
#   -DEXE= -DOBJDUMP= -DWINDRES= -DNAME=product name -DVERSION=x.y.z
file(SIZE "${EXE}" size)
execute_process(COMMAND "${OBJDUMP}" -p "${EXE}" OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} could not read ${EXE}")
endif()

set(problems "")
# A signature, appended at the end, is the signer's and not counted.
if(dump MATCHES "Entry 4 [0-9a-f]+ ([0-9a-f]+) Security Directory")
  math(EXPR size "${size} - 0x${CMAKE_MATCH_1}")
endif()
if(size GREATER 4096)
  list(APPEND problems "is ${size} bytes, more than 4096")
endif()
if(NOT dump MATCHES "file format pei-i386")
  list(APPEND problems "is not PE32 i386")
endif()
if(NOT dump MATCHES "Subsystem[ \t]+00000003")
  list(APPEND problems "is not a console program")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/pe-imports.cmake")
pe_imports("${dump}" dlls imports)
if(NOT dlls STREQUAL "msvcrt.dll")
  list(APPEND problems "imports from [${dlls}], not msvcrt.dll alone")
endif()
set(functions ${imports})
list(TRANSFORM functions REPLACE "^msvcrt\\.dll:" "")
list(SORT functions)
set(expected_functions __getmainargs __set_app_type _controlfp _iob atoi exit fprintf)
list(SORT expected_functions)
if(NOT functions STREQUAL expected_functions)
  list(JOIN functions " " functions)
  list(JOIN expected_functions " " expected_functions)
  list(APPEND problems "imports [${functions}] from msvcrt.dll, not [${expected_functions}]")
endif()
string(REGEX MATCH "DllCharacteristics[ \t]+([0-9a-fA-F]+)" _ "${dump}")
math(EXPR dll_characteristics "0x${CMAKE_MATCH_1}")
math(EXPR dynamic_base "${dll_characteristics} & 0x40")
math(EXPR nx_compat "${dll_characteristics} & 0x100")
if(NOT dynamic_base OR NOT nx_compat)
  list(APPEND problems "lacks DYNAMIC_BASE or NX_COMPAT (DllCharacteristics 0x${CMAKE_MATCH_1})")
endif()
if(NOT dump MATCHES "\n[ \t]*Entry [0-9a-f]+ [0-9a-f]+ [0-9a-f]+ Base Relocation Directory \\[\\.reloc\\]")
  list(APPEND problems "has no base relocations, so ASLR cannot move it")
endif()

execute_process(COMMAND "${WINDRES}" -J coff -O rc -i "${EXE}"
  OUTPUT_VARIABLE resources RESULT_VARIABLE failed ERROR_VARIABLE error)
string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$" "\\1, \\2, \\3, 0" numbers "${VERSION}")
foreach(expected
    "\n FILEVERSION ${numbers}\n" "\n PRODUCTVERSION ${numbers}\n" "\n FILETYPE 0x1\n"
    "VALUE \"FileVersion\", \"${VERSION}\"\n" "VALUE \"ProductVersion\", \"${VERSION}\"\n"
    "VALUE \"ProductName\", \"${NAME}\"\n" "VALUE \"OriginalFilename\", \"cpu-fingerprint.exe\"\n"
    "VALUE \"FileDescription\", \"[^\"]+\"\n")
  if(failed OR NOT resources MATCHES "${expected}")
    list(APPEND problems "version resource lacks ${expected} ${error}")
  endif()
endforeach()

# The translation's language and code page, as the string block's name spells them.
if(resources MATCHES "BLOCK \"StringFileInfo\"[^B]*BEGIN[^B]*BLOCK \"([0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f])([0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f])\"")
  math(EXPR block_language "0x${CMAKE_MATCH_1}")
  math(EXPR block_code_page "0x${CMAKE_MATCH_2}")
  if(resources MATCHES "VALUE \"Translation\", (0x[0-9A-Fa-f]+|[0-9]+), (0x[0-9A-Fa-f]+|[0-9]+)")
    math(EXPR language "${CMAKE_MATCH_1}")
    math(EXPR code_page "${CMAKE_MATCH_2}")
    if(NOT language EQUAL block_language OR NOT code_page EQUAL block_code_page)
      list(APPEND problems "translation ${language}, ${code_page} does not name the string block (${block_language}, ${block_code_page})")
    endif()
  else()
    list(APPEND problems "version resource has no translation")
  endif()
else()
  list(APPEND problems "version resource has no string block")
endif()

if(problems)
  string(REPLACE ";" "\n  " problems "${problems}")
  message(FATAL_ERROR "${EXE}:\n  ${problems}")
endif()
message(STATUS "${EXE}: ${size} bytes, PE32 i386 console, msvcrt.dll only, DYNAMIC_BASE, NX_COMPAT, version ${VERSION}")
