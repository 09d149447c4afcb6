/* SPDX-License-Identifier: MIT
   Linux: the child inherits the spawning thread's affinity, so on a
   processor of several kinds the thread takes processor 0's kind for the
   moment of the spawn; the child is held through a pidfd (Linux 5.3),
   called through syscall() for C libraries without the wrappers. */

#define _GNU_SOURCE

#include <fcntl.h>
#include <sched.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "processor_kinds.h"
#include "spawn_setup.h"

/* waitid's P_PIDFD, which C libraries before glibc 2.36 do not name, and
   pidfd_send_signal's PIDFD_SIGNAL_PROCESS_GROUP (Linux 6.9). */
enum { id_pidfd = 3, signal_process_group = 4 };

int machine_id_spawn_pipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

int machine_id_spawn_close_the_rest(posix_spawn_file_actions_t* actions,
                                    posix_spawnattr_t* attributes) {
  (void)attributes;
  return posix_spawn_file_actions_addclosefrom_np(actions, 3) == 0;
}

int machine_id_spawn_bind_begin(spawn_binding* saved) {
  saved->changed = 0;
  const machine_id_kinds* kinds = machine_id_kinds_of_system();
  if (kinds->count == 1) return 1; /* one kind: any processor gives the one text */
  machine_id_cpu_set own, confined, chosen;
  if (sched_getaffinity(0, sizeof own.bits, (cpu_set_t*)own.bits) != 0) return 0;
  memcpy(saved->saved, own.bits, sizeof saved->saved);
  /* What the system confines the thread to (its cpuset): what the kernel
     leaves of a binding to every processor. */
  memset(confined.bits, 0xff, sizeof confined.bits);
  if (sched_setaffinity(0, sizeof confined.bits, (cpu_set_t*)confined.bits) != 0) return 0;
  saved->changed = 1;
  if (sched_getaffinity(0, sizeof confined.bits, (cpu_set_t*)confined.bits) == 0 &&
      machine_id_kinds_choose(kinds, &confined, &own, &chosen) &&
      sched_setaffinity(0, sizeof chosen.bits, (cpu_set_t*)chosen.bits) == 0) {
    return 1;
  }
  machine_id_spawn_bind_end(saved);
  saved->changed = 0;
  return 0;
}

void machine_id_spawn_bind_end(const spawn_binding* saved) {
  if (saved->changed)
    (void)sched_setaffinity(0, sizeof saved->saved, (const cpu_set_t*)saved->saved);
}

size_t machine_id_spawn_own_executable(char* path, size_t capacity) {
  const ssize_t n = readlink("/proc/self/exe", path, capacity);
  /* readlink does not say when it cut the name short: a full buffer may be. */
  if (n <= 0 || (size_t)n >= capacity || path[0] != '/') return 0;
  path[n] = '\0';
  return (size_t)n;
}

int machine_id_spawn_watch_open(pid_t pid) {
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  return fd < 0 ? -1 : (int)fd;
}

int machine_id_spawn_watch_signal(int watch, int signal) {
  return syscall(SYS_pidfd_send_signal, watch, signal, NULL, 0) == 0;
}

int machine_id_spawn_watch_signal_group(int watch, int signal) {
  return syscall(SYS_pidfd_send_signal, watch, signal, NULL, signal_process_group) == 0;
}

int machine_id_spawn_watch_wait(int watch, siginfo_t* info, int options) {
  return waitid((idtype_t)id_pidfd, (id_t)watch, info, options);
}
