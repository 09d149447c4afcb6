/* SPDX-License-Identifier: MIT */
/* What the library's sources use of <sys/types.h>, as macOS defines it on
   both slices (LP64), for the build without an SDK. */
#ifndef MACHINE_ID_MACOS_SYS_TYPES_H
#define MACHINE_ID_MACOS_SYS_TYPES_H

#include <stddef.h>
#include <stdint.h>

typedef int32_t pid_t;
typedef long ssize_t;
typedef uint16_t mode_t;
typedef long time_t;
typedef uint32_t sigset_t;
typedef uint32_t uid_t;
typedef uint32_t id_t;

#endif
