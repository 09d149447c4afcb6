# SPDX-License-Identifier: MIT
# macOS programs cross-built here with clang and lld, against the stub
# SDK of this repository (macos-sdk/): no Apple SDK or header anywhere.
# Each slice is compiled and linked for its own target, then joined by lipo.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR universal)
set(MACHINE_ID_MACOS_UNIVERSAL ON)

include("${CMAKE_CURRENT_LIST_DIR}/../llvm-tools.cmake")
set(MACOS_LD64 "${LLVM_LD64}")
set(MACOS_LIPO "${LLVM_LIPO}")
set(CMAKE_INSTALL_NAME_TOOL "${LLVM_INSTALL_NAME_TOOL}")
set(CMAKE_C_COMPILER "${LLVM_CLANG}")
set(CMAKE_CXX_COMPILER "${LLVM_CLANGXX}")
# Archives in the format Apple's linker reads (BSD, with __.SYMDEF), which
# neither GNU ar nor every llvm-ar writes unless told.
set(CMAKE_AR "${LLVM_AR}")
set(CMAKE_RANLIB "${LLVM_RANLIB}")
foreach(language C CXX)
  set(CMAKE_${language}_ARCHIVE_CREATE "<CMAKE_AR> --format=darwin qc <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${language}_ARCHIVE_APPEND "<CMAKE_AR> --format=darwin q <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

get_filename_component(MACOS_SDK "${CMAKE_CURRENT_LIST_DIR}/../../macos-sdk" ABSOLUTE)
set(CMAKE_OSX_SYSROOT "${MACOS_SDK}")
set(CMAKE_OSX_DEPLOYMENT_TARGET "")
set(CMAKE_OSX_ARCHITECTURES "")
# The compiler checks compile only: nothing links without the slices' own options.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH "${MACOS_SDK}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
