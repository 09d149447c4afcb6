# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# The Visual Studio libraries link into a program of MSVC's ABI with nothing
# of mingw's runtime or libgcc: every undefined symbol of every object is
# defined by one of the libraries, or is a function of a system DLL or of
# the C runtime that a .def file of tests/msvc/lib names (kernel32.def,
# bcrypt.def, vcruntime140.def, ucrtbase.def), or a name of the C runtime's
# static part (crt-static.txt); none names a library to link by default.
# Each object is COFF for the architecture, built as Visual Studio's release
# defaults build it: marked SafeSEH-compatible when 32-bit (@feat.00 bit 0)
# and instrumented for Control Flow Guard (bit 11), with its debug
# information inside it (a .debug$S section); and each library's functions
# guard their stack with the /GS cookie. Every external name they define is
# the project's (machine_id_...), as the mingw archives' are, or a string
# literal's, which MSVC's ABI names by its bytes (??_C@...) for the linker
# to merge with its copies.
#   -DNM=llvm-nm -DREADOBJ=llvm-readobj -DLIBRARIES=a.lib,b.lib -DARCH=x86|x64
#   -DDEFS=file.def,... -DSTATIC_NAMES=crt-static.txt
string(REPLACE "," ";" libraries "${LIBRARIES}")
string(REPLACE "," ";" defs "${DEFS}")

# A C name as the architecture's symbol: i386 prefixes "_"; x64 has no
# stdcall or fastcall, so no "@bytes" either (a fastcall name, "@name@bytes",
# is written as i386 has it).
function(decorated out name)
  if(name MATCHES "^@(.+)@[0-9]+$")
    if(NOT ARCH STREQUAL "x86")
      set(name "${CMAKE_MATCH_1}")
    endif()
    set(${out} "${name}" PARENT_SCOPE)
  elseif(ARCH STREQUAL "x86")
    set(${out} "_${name}" PARENT_SCOPE)
  else()
    string(REGEX REPLACE "@[0-9]+$" "" name "${name}")
    set(${out} "${name}" PARENT_SCOPE)
  endif()
endfunction()

set(allowed "")
foreach(def IN LISTS defs)
  file(STRINGS "${def}" lines)
  set(in_exports FALSE)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^EXPORTS")
      set(in_exports TRUE)
    elseif(in_exports AND line MATCHES "^[A-Za-z_]")
      string(REGEX MATCH "^[^ ]+" name "${line}")
      decorated(symbol "${name}")
      list(APPEND allowed "${symbol}")
    endif()
  endforeach()
endforeach()
file(STRINGS "${STATIC_NAMES}" static_names REGEX "^[A-Za-z_@]")
foreach(name IN LISTS static_names)
  decorated(symbol "${name}")
  list(APPEND allowed "${symbol}")
endforeach()

# "name type value size" lines under a "member:" heading, from nm -P.
function(listing out library)
  execute_process(COMMAND "${NM}" -P ${ARGN} "${library}" OUTPUT_VARIABLE text
    ERROR_VARIABLE err RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} ${ARGN} ${library} failed:\n${err}")
  endif()
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(defined "")
set(problems "")
foreach(library IN LISTS libraries)
  listing(lines "${library}" -g --defined-only)
  foreach(line IN LISTS lines)
    if(NOT line STREQUAL "" AND NOT line MATCHES ":$")
      string(REGEX MATCH "^[^ ]+" name "${line}")
      list(APPEND defined "${name}")
      decorated(prefix machine_id_)
      if(NOT name MATCHES "^(${prefix}|\\?\\?_C@)")
        string(APPEND problems "\n  ${library} defines ${name}")
      endif()
    endif()
  endforeach()
endforeach()

# What Visual Studio's release defaults make of member's object, from its
# @feat.00 bits (features) and sections (debug_info): appended to problems.
macro(check_member)
  math(EXPR safe_seh "${features} & 0x1")
  math(EXPR guard_cf "${features} & 0x800")
  if(ARCH STREQUAL "x86" AND NOT safe_seh)
    string(APPEND problems "\n  ${member}: not marked SafeSEH-compatible")
  endif()
  if(NOT guard_cf)
    string(APPEND problems "\n  ${member}: not built for Control Flow Guard (/guard:cf)")
  endif()
  if(NOT debug_info)
    string(APPEND problems "\n  ${member}: no debug information inside it (/Z7)")
  endif()
endmacro()

decorated(security_cookie __security_cookie)
set(objects 0)
set(references 0)
if(ARCH STREQUAL "x86")
  set(format COFF-i386)
else()
  set(format COFF-x86-64)
endif()
foreach(library IN LISTS libraries)
  execute_process(COMMAND "${READOBJ}" --file-headers --coff-directives "${library}"
    OUTPUT_VARIABLE headers)
  string(REGEX MATCHALL "Format: [^\n]+" formats "${headers}")
  list(REMOVE_DUPLICATES formats)
  if(NOT formats STREQUAL "Format: ${format}")
    string(APPEND problems "\n  ${library}: objects of [${formats}], not ${format}")
  endif()
  # No C runtime named: the program's runtime setting (/MD, /MT) chooses.
  string(REGEX MATCHALL "/DEFAULTLIB:[^ \n]+" named "${headers}")
  if(named)
    list(REMOVE_DUPLICATES named)
    string(APPEND problems "\n  ${library} names libraries to link: ${named}")
  endif()
  listing(lines "${library}" -a)  # -a: the sections' own symbols too
  set(member "")
  set(cookie FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^(.*):$")
      if(member)
        check_member()
      endif()
      get_filename_component(member "${CMAKE_MATCH_1}" NAME)
      set(features 0)
      set(debug_info FALSE)
      math(EXPR objects "${objects} + 1")
    elseif(line MATCHES "^@feat\\.00 a ([0-9a-fA-F]+)")
      set(features "0x${CMAKE_MATCH_1}")
    elseif(line MATCHES "^\\.debug\\$S ")
      set(debug_info TRUE)
    elseif(line MATCHES "^([^ ]+) U ")
      set(name "${CMAKE_MATCH_1}")
      math(EXPR references "${references} + 1")
      string(REGEX REPLACE "^__imp_" "" called "${name}")
      if(NOT name IN_LIST defined AND NOT called IN_LIST allowed)
        string(APPEND problems "\n  ${member} refers to ${name}")
      endif()
      if(name STREQUAL "${security_cookie}")
        set(cookie TRUE)
      endif()
    endif()
  endforeach()
  if(member)
    check_member()
  endif()
  if(NOT cookie)
    string(APPEND problems "\n  ${library}: no function guards its stack (/GS: ${security_cookie})")
  endif()
endforeach()
if(objects EQUAL 0 OR references EQUAL 0)
  message(FATAL_ERROR "${NM} listed ${objects} objects, ${references} undefined symbols in ${LIBRARIES}")
endif()
if(problems)
  message(FATAL_ERROR "the Visual Studio libraries need what no Visual Studio program links:${problems}")
endif()
message(STATUS "${objects} objects, ${references} undefined symbols: each the libraries' own, "
               "a system DLL's, or the C runtime's")
