# SPDX-License-Identifier: MIT
# The slices of the macOS programs, and how a target is built for one of them.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(MACOS_SLICES x86_64 arm64)
set(MACOS_TARGET_x86_64 x86_64-apple-macos10.7)
set(MACOS_TARGET_arm64 arm64-apple-macos11)
include("${CMAKE_CURRENT_LIST_DIR}/caller-minimum.cmake")

# Compiles and links target for one slice: arch's target, the SDK stand-in's
# declarations and stubs (macos-sdk/), nothing of this host's headers or libraries.
# An optional third argument raises the slice's minimum macOS version.
function(macos_slice target arch)
  set(triple ${MACOS_TARGET_${arch}})
  if(ARGC GREATER 2)
    set(triple ${arch}-apple-macos${ARGV2})
  endif()
  target_compile_options(${target} PRIVATE
    --target=${triple} -nostdlibinc -nostdinc++
    "SHELL:-isystem \"${CMAKE_OSX_SYSROOT}/include\"" -Os -fvisibility=hidden
    -Werror=unguarded-availability)
  target_link_options(${target} PRIVATE
    --target=${triple} "--ld-path=${MACOS_LD64}" -mlinker-version=711 -nostdlib
    LINKER:-dead_strip LINKER:-pie)
  target_link_libraries(${target} PRIVATE -lSystem)
endfunction()
