/* SPDX-License-Identifier: MIT */
/* The compiler's own <limits.h>, and what the library's sources use of the
   system's, for the build without an SDK. */
#ifndef MACHINE_ID_MACOS_LIMITS_H
#define MACHINE_ID_MACOS_LIMITS_H

#include_next <limits.h>

#define PATH_MAX 1024

#endif
