/* SPDX-License-Identifier: MIT */
/* What the library's sources use of <signal.h>, with macOS's values, for the
   build without an SDK. */
#ifndef MACHINE_ID_MACOS_SIGNAL_H
#define MACHINE_ID_MACOS_SIGNAL_H

#include <sys/types.h>

#define SIGKILL 9
#define SIGPIPE 13
#define SIGSTOP 17
#define SIGCHLD 20

#define SIG_BLOCK 1
#define SIG_SETMASK 3

#define SIG_ERR ((void (*)(int)) - 1)
#define SIG_IGN ((void (*)(int))1)

/* How a child ended, as waitid reports it (macOS's layout). */
union sigval {
  int sival_int;
  void* sival_ptr;
};
typedef struct siginfo {
  int si_signo;
  int si_errno;
  int si_code;
  pid_t si_pid;
  uid_t si_uid;
  int si_status;
  void* si_addr;
  union sigval si_value;
  long si_band;
  unsigned long reserved[7];
} siginfo_t;
#define CLD_EXITED 1

int sigemptyset(sigset_t* set);
int sigfillset(sigset_t* set);
int sigaddset(sigset_t* set, int number);
int sigdelset(sigset_t* set, int number);
int pthread_sigmask(int how, const sigset_t* restrict set, sigset_t* restrict saved);
int kill(pid_t pid, int number);
void (*signal(int number, void (*handler)(int)))(int);

#endif
