# SPDX-License-Identifier: MIT
# Windows programs in Visual Studio's ABI (MSVC's object format, C runtime
# and calling conventions), built here by clang for the *-pc-windows-msvc
# target and linked by lld-link, for the toolchain file that sets
# msvc_triple, mingw_triplet and CMAKE_SYSTEM_PROCESSOR; tests run them
# under Wine, the first of the wine_names found.
#
# No Windows SDK or C runtime is installed here: mingw-w64's headers (Debian's
# for its cross compilers) are read in place of the SDK's and the UCRT's at
# compile time, told they are read by a GNU-compatible compiler as mingw's
# own gcc tells them (without it they define __attribute__ away, and 32-bit
# windows.h wants _X86_). Nothing of mingw is linked: the libraries a program
# links (kernel32.lib, bcrypt.lib, the C runtime's) come from the project
# that uses this file, through CMAKE_<LANG>_STANDARD_LIBRARIES and the
# linker's /libpath.
set(CMAKE_SYSTEM_NAME Windows)

include("${CMAKE_CURRENT_LIST_DIR}/../llvm-tools.cmake")
set(CMAKE_C_COMPILER "${LLVM_CLANG}")
set(CMAKE_CXX_COMPILER "${LLVM_CLANGXX}")
set(CMAKE_C_COMPILER_TARGET ${msvc_triple})
set(CMAKE_CXX_COMPILER_TARGET ${msvc_triple})
set(CMAKE_LINKER "${llvm_tools_dir}/lld-link")
set(CMAKE_AR "${LLVM_AR}")

set(msvc_mingw_flags "-fgnuc-version=4.2.1 -isystem /usr/${mingw_triplet}/include")
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86")
  string(APPEND msvc_mingw_flags " -D_X86_=1")
endif()
set(CMAKE_C_FLAGS_INIT "${msvc_mingw_flags}")
set(CMAKE_CXX_FLAGS_INIT "${msvc_mingw_flags}")
# Linked by lld-link through the compiler, with none of the C runtime's
# libraries the compiler would name (there are none here).
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld-link -nostdlib")
endforeach()
# The compiler checks compile only: nothing links without a C runtime.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

find_program(MACHINE_ID_WINE NAMES ${wine_names})
if(MACHINE_ID_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${MACHINE_ID_WINE}")
endif()
