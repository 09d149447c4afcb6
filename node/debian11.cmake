# SPDX-License-Identifier: MIT
# Linux x86-64 against Debian 11's C library, so that what is built runs
# where Node's own Linux builds run (glibc 2.28 and later): clang, with
# MACHINE_ID_NODE_SYSROOT, the Debian 11 root node/prerequisites makes
# (its C library, Nettle's headers, its GCC's C++ library), as the sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_LIBRARY_ARCHITECTURE x86_64-linux-gnu)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET x86_64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET x86_64-linux-gnu)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MACHINE_ID_NODE_SYSROOT)
set(CMAKE_SYSROOT "${MACHINE_ID_NODE_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Its C library names the system calls of Linux 5.4; its kernel headers
# (5.10) number the later ones the library calls through syscall().
string(APPEND CMAKE_C_FLAGS_INIT " -DSYS_close_range=__NR_close_range")
