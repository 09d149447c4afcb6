/* SPDX-License-Identifier: MIT
   Linux: the child inherits the spawning thread's affinity, so the thread
   takes the one processor for the moment of the spawn; the child is held
   through a pidfd (Linux 5.3), called through syscall() for C libraries
   without the wrappers. */

#define _GNU_SOURCE

#include <fcntl.h>
#include <sched.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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
  if (sched_getaffinity(0, sizeof saved->saved, (cpu_set_t*)saved->saved) != 0) return 0;
  const size_t words = sizeof saved->saved / sizeof saved->saved[0];
  for (size_t word = 0; word < words; ++word) {
    const uint64_t bits = saved->saved[word];
    if (bits == 0) continue;
    uint64_t one[sizeof saved->saved / sizeof saved->saved[0]];
    memset(one, 0, sizeof one);
    one[word] = bits & (~bits + 1u); /* the lowest processor the thread may use */
    /* A thread bound to that one already needs nothing done, nor undone. */
    if (memcmp(one, saved->saved, sizeof one) == 0) return 1;
    if (sched_setaffinity(0, sizeof one, (cpu_set_t*)one) != 0) return 0;
    saved->changed = 1;
    return 1;
  }
  return 0;
}

void machine_id_spawn_bind_end(const spawn_binding* saved) {
  if (saved->changed) (void)sched_setaffinity(0, sizeof saved->saved, (const cpu_set_t*)saved->saved);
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
