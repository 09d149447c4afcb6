/* SPDX-License-Identifier: MIT */
/* <mach-o/dyld.h> as far as the macOS spawn set-up uses it, for compiling it
   on any host, where a test fakes the call. */
#ifndef MACHINE_ID_TEST_MACOS_DYLD_H
#define MACHINE_ID_TEST_MACOS_DYLD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The path the program was started by into path (*size bytes); -1, with the
   size needed in *size, if it does not fit. */
int _NSGetExecutablePath(char* path, uint32_t* size);

#ifdef __cplusplus
}
#endif

#endif
