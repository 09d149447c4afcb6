# SPDX-License-Identifier: MIT
# Windows console programs with mingw-w64, for the toolchain file that sets
# mingw_triplet and CMAKE_SYSTEM_PROCESSOR; tests run them under Wine, the
# first of the wine_names found.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${mingw_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(MACHINE_ID_WINE NAMES ${wine_names})
if(MACHINE_ID_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${MACHINE_ID_WINE}")
endif()
