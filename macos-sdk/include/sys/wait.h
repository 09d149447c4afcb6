/* SPDX-License-Identifier: MIT */
/* What the caller's sources use of <sys/wait.h>, with macOS's values, for
   the build without an SDK. */
#ifndef MACHINE_ID_MACOS_SYS_WAIT_H
#define MACHINE_ID_MACOS_SYS_WAIT_H

#include <sys/types.h>

#define WNOHANG 0x00000001

pid_t waitpid(pid_t pid, int* status, int options);

#endif
