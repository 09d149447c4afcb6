# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# The macOS platform layer cannot be linked or run here, but it compiles
# without an SDK: it must give an x86-64 Mach-O object for macOS 10.7 whose
# undefined symbols are exactly the platform operations it uses.
#   -DCLANG= -DNM= -DOBJDUMP= -DSOURCE= -DINCLUDE_DIR= -DOBJECT=
execute_process(
  COMMAND "${CLANG}" --target=x86_64-apple-macosx10.7 -ffreestanding -nostdinc++ -std=c++20
          -fno-exceptions -fno-rtti -fstack-protector-strong -Os
          -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Werror
          -I "${INCLUDE_DIR}" -c "${SOURCE}" -o "${OBJECT}"
  RESULT_VARIABLE failed ERROR_VARIABLE err)
if(failed)
  message(FATAL_ERROR "compiling ${SOURCE} for macOS 10.7 failed:\n${err}")
endif()

execute_process(COMMAND "${NM}" -u "${OBJECT}" OUTPUT_VARIABLE undefined RESULT_VARIABLE failed)
string(REGEX REPLACE "[ \t]*U[ \t]+" "" undefined "${undefined}")
string(STRIP "${undefined}" undefined)
string(REPLACE "\n" ";" undefined "${undefined}")
list(SORT undefined)
set(expected
  _IOObjectRelease _IORegistryEntryFromPath _IORegistryEntryGetProperty
  ___stdoutp _fputs _kIOMasterPortDefault
  _objc_getClass _objc_msgSend _sel_registerName)
if(failed OR NOT undefined STREQUAL expected)
  message(FATAL_ERROR "undefined symbols:\n  ${undefined}\nexpected:\n  ${expected}")
endif()

execute_process(COMMAND "${OBJDUMP}" --macho --private-headers "${OBJECT}" OUTPUT_VARIABLE headers)
if(NOT headers MATCHES "MH_MAGIC_64[ \t]+X86_64[ \t]+ALL[ \t]+[0-9a-fx]+[ \t]+OBJECT"
   OR NOT headers MATCHES "LC_VERSION_MIN_MACOSX[^\n]*\n[^\n]*\n[ \t]*version 10\\.7\n")
  execute_process(COMMAND "${OBJDUMP}" --macho --private-headers "${OBJECT}")
  message(FATAL_ERROR "${OBJECT} is not an x86-64 Mach-O object for macOS 10.7")
endif()
message(STATUS "x86-64 Mach-O for macOS 10.7; imports ${undefined}")
