/* SPDX-License-Identifier: MIT */
/* What the library's sources use of <sys/wait.h>, with macOS's values, for
   the build without an SDK. */
#ifndef MACHINE_ID_MACOS_SYS_WAIT_H
#define MACHINE_ID_MACOS_SYS_WAIT_H

#include <sys/types.h>

#include <signal.h>

#define WNOHANG 0x00000001
#define WEXITED 0x00000004
#define WNOWAIT 0x00000020

typedef enum { P_ALL, P_PID, P_PGID } idtype_t;

pid_t waitpid(pid_t pid, int* status, int options);
int waitid(idtype_t kind, id_t id, siginfo_t* info, int options);

#endif
