/* SPDX-License-Identifier: MIT */
/* What the caller's sources use of <signal.h>, with macOS's values, for the
   build without an SDK. */
#ifndef MACHINE_ID_MACOS_SIGNAL_H
#define MACHINE_ID_MACOS_SIGNAL_H

#include <sys/types.h>

#define SIGKILL 9
#define SIGSTOP 17

int sigemptyset(sigset_t* set);
int sigfillset(sigset_t* set);
int sigdelset(sigset_t* set, int number);
int kill(pid_t pid, int number);

#endif
