# SPDX-License-Identifier: MIT
# 32-bit Windows console programs with mingw-w64; tests run them under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(mingw_triplet i686-w64-mingw32)
set(wine_names wine wine-stable)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")
