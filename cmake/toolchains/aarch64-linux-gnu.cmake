# SPDX-License-Identifier: MIT
# 64-bit Arm Linux with Debian's cross compiler (gcc-aarch64-linux-gnu). With
# LINUX_SYSROOT, a folder of Debian's arm64 packages unpacked (not
# installed): libraries are found there, their own dependencies resolved
# there at link time, and programs run through qemu-aarch64 -L LINUX_SYSROOT.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_ASM_COMPILER aarch64-linux-gnu-gcc)

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LINUX_SYSROOT)
if(LINUX_SYSROOT)
  set(CMAKE_FIND_ROOT_PATH "${LINUX_SYSROOT}")
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,-rpath-link,${LINUX_SYSROOT}/usr/lib/aarch64-linux-gnu -Wl,-rpath-link,${LINUX_SYSROOT}/usr/lib")
  find_program(MACHINE_ID_QEMU_AARCH64 qemu-aarch64)
  if(MACHINE_ID_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${MACHINE_ID_QEMU_AARCH64};-L;${LINUX_SYSROOT}")
  endif()
endif()
