# SPDX-License-Identifier: MIT
# 32-bit Windows programs in Visual Studio's ABI, with clang and lld-link;
# tests run them under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(msvc_triple i686-pc-windows-msvc)
set(mingw_triplet i686-w64-mingw32)
set(wine_names wine wine-stable)
include("${CMAKE_CURRENT_LIST_DIR}/clang-msvc.cmake")
