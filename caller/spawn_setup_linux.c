/* SPDX-License-Identifier: MIT
   Linux: the child inherits the spawning thread's affinity, so the thread
   takes the one processor for the moment of the spawn. */

#define _GNU_SOURCE

#include <fcntl.h>
#include <sched.h>
#include <string.h>
#include <unistd.h>

#include "spawn_setup.h"

int spawn_pipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

int spawn_close_the_rest(posix_spawn_file_actions_t* actions, posix_spawnattr_t* attributes) {
  (void)attributes;
  return posix_spawn_file_actions_addclosefrom_np(actions, 3) == 0;
}

int spawn_bind_begin(spawn_binding* saved) {
  saved->changed = 0;
  if (sched_getaffinity(0, sizeof saved->saved, (cpu_set_t*)saved->saved) != 0) return 0;
  const size_t words = sizeof saved->saved / sizeof saved->saved[0];
  for (size_t word = 0; word < words; ++word) {
    const uint64_t bits = saved->saved[word];
    if (bits == 0) continue;
    uint64_t one[sizeof saved->saved / sizeof saved->saved[0]];
    memset(one, 0, sizeof one);
    one[word] = bits & (~bits + 1u); /* the lowest processor the thread may use */
    if (sched_setaffinity(0, sizeof one, (cpu_set_t*)one) != 0) return 0;
    saved->changed = 1;
    return 1;
  }
  return 0;
}

void spawn_bind_end(const spawn_binding* saved) {
  if (saved->changed) (void)sched_setaffinity(0, sizeof saved->saved, (const cpu_set_t*)saved->saved);
}
