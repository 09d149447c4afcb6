/* SPDX-License-Identifier: MIT */
/* What the library's sources use of <mach-o/dyld.h>, for the build without
   an SDK. */
#ifndef MACHINE_ID_MACOS_MACH_O_DYLD_H
#define MACHINE_ID_MACOS_MACH_O_DYLD_H

#include <stdint.h>

/* The path the program was started by, NUL-terminated, into path, which
   holds *size bytes; -1, with the size needed in *size, if it does not fit. */
int _NSGetExecutablePath(char* path, uint32_t* size);

#endif
