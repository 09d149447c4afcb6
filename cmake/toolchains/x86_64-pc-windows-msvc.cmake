# SPDX-License-Identifier: MIT
# 64-bit Windows programs in Visual Studio's ABI, with clang and lld-link;
# tests run them under a 64-bit Wine prefix.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(msvc_triple x86_64-pc-windows-msvc)
set(mingw_triplet x86_64-w64-mingw32)
set(wine_names wine64 wine wine-stable)
include("${CMAKE_CURRENT_LIST_DIR}/clang-msvc.cmake")
