/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_SPAWN_SETUP_H
#define MACHINE_ID_SPAWN_SETUP_H

/* What starting and holding a helper needs that POSIX leaves to each
   system, one source per system. */

#include <signal.h>
#include <spawn.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "machine_id_query.h"

struct machine_id_kinds;

/* A helper to start: file (a path with a directory) with argv, its stdout
   on output, its stdin and stderr on null (descriptors above 2, null open
   on the null device), by deadline_ms (CLOCK_MONOTONIC, ms). */
typedef struct spawn_request {
  const char* file;
  char* const* argv;
  int output;
  int null;
  uint64_t deadline_ms;
} spawn_request;

/* The calls on a pidfd, a descriptor that holds a child for good (Linux). */
typedef struct spawn_pidfd_calls {
  /* Sends signal to the child; 0 if it cannot (errno ESRCH once the child
     has been reaped). */
  int (*signal)(int pidfd, int signal);
  /* Sends signal to the process group the child led, even once the child
     has been reaped; 0 if it cannot (errno ESRCH when the group has no
     process left, another where the system cannot). */
  int (*signal_group)(int pidfd, int signal);
  /* waitid on the child, with these options. */
  int (*wait)(int pidfd, siginfo_t* info, int options);
} spawn_pidfd_calls;

/* A started child: its pid (0 or less: none), the pidfd that holds it
   from its start where the system gives one (else -1), and the calls on a
   pidfd where the system has them (else NULL). */
typedef struct spawn_child {
  pid_t pid;
  int pidfd;
  const spawn_pidfd_calls* calls;
} spawn_child;

/* Opens a pipe whose ends close on exec, atomically where the system can,
   its read end non-blocking; 0 if it cannot. */
int machine_id_spawn_pipe(int fds[2]);

/* Called with every signal blocked in the calling thread (a handler of the
   caller's must not run in a child that shares its memory) and its
   cancellation disabled (none may act in the child): starts the
   request's helper as from a shell (no signal blocked or
   ignored) in a process group of its own, bound as machine_id_query says,
   with stdout on output, stdin and stderr on null and no other
   descriptor; sets child (as spawn_child says). machine_id_read once it
   runs the helper, machine_id_timed_out when the deadline passed first,
   else machine_id_not_started: nothing is left running, but a child that
   could not become the helper is left unreaped, held by child (its pid
   > 0), for the caller to reap. May change
   errno (Linux: the child shares the calling thread's), which the caller
   puts back. */
machine_id_status machine_id_spawn_start(const spawn_request* request, spawn_child* child);

/* macOS: adds to actions or attributes what keeps every descriptor above 2
   out of the child; 0 if it cannot. */
int machine_id_spawn_close_the_rest(posix_spawn_file_actions_t* actions,
                                    posix_spawnattr_t* attributes);

/* Linux: binds the calling thread (the child, before it execs) as
   machine_id_kinds_bind rules for kinds; 0 where that rule fails the start. */
int machine_id_spawn_bind(const struct machine_id_kinds* kinds);

/* Linux: releases the child's stack mapping (stack, size bytes), as the
   tree's sanitizers, if any, need it released. */
void machine_id_spawn_stack_unmap(void* stack, size_t size);

/* Writes the absolute path of the calling program's own executable into
   path; its length, or 0 if it cannot be learnt or does not fit. */
size_t machine_id_spawn_own_executable(char* path, size_t capacity);

#endif
