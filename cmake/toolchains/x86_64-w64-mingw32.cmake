# SPDX-License-Identifier: MIT
# 64-bit Windows console programs with mingw-w64: the library
# and machine-id.exe; the helper stays the 32-bit .exe. Tests run under a
# 64-bit Wine prefix: where both loaders are installed, wine64 runs 64-bit
# programs and starts the 32-bit helper through WoW64.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(mingw_triplet x86_64-w64-mingw32)
set(wine_names wine64 wine wine-stable)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")
