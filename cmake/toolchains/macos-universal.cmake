# SPDX-License-Identifier: MIT
# macOS programs cross-built here with clang and lld, against the SDK
# stand-in of this repository (macos-sdk/): no Apple SDK or header anywhere.
# Each slice is compiled and linked for its own target, then joined by lipo.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR universal)
set(MACHINE_ID_MACOS_UNIVERSAL ON)

find_program(MACOS_CLANG NAMES clang clang-14 REQUIRED)
find_program(MACOS_CLANGXX NAMES clang++ clang++-14 REQUIRED)
set(llvm_bin_hints /usr/lib/llvm-14/bin /usr/lib/llvm-15/bin /usr/lib/llvm-16/bin)
find_program(MACOS_LD64 NAMES ld64.lld ld64.lld-14 HINTS ${llvm_bin_hints} REQUIRED)
find_program(MACOS_LIPO NAMES llvm-lipo llvm-lipo-14 HINTS ${llvm_bin_hints} REQUIRED)
find_program(CMAKE_INSTALL_NAME_TOOL NAMES llvm-install-name-tool llvm-install-name-tool-14
  HINTS ${llvm_bin_hints} REQUIRED)
set(CMAKE_C_COMPILER "${MACOS_CLANG}")
set(CMAKE_CXX_COMPILER "${MACOS_CLANGXX}")

get_filename_component(MACOS_SDK "${CMAKE_CURRENT_LIST_DIR}/../../macos-sdk" ABSOLUTE)
set(CMAKE_OSX_SYSROOT "${MACOS_SDK}")
set(CMAKE_OSX_DEPLOYMENT_TARGET "")
set(CMAKE_OSX_ARCHITECTURES "")
# The compiler checks compile only: nothing links without the slices' own options.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH "${MACOS_SDK}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
