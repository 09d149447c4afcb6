/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_SPAWN_SETUP_H
#define MACHINE_ID_SPAWN_SETUP_H

/* What starting and holding a helper with posix_spawn needs that POSIX
   leaves to each system, one source per system. */

#include <signal.h>
#include <spawn.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

/* The calling thread's processor binding before machine_id_spawn_bind_begin. */
typedef struct spawn_binding {
  uint64_t saved[64]; /* a mask of up to 4,096 processors */
  int changed;
} spawn_binding;

/* Opens a pipe whose ends close on exec, atomically where the system can;
   0 if it cannot. */
int machine_id_spawn_pipe(int fds[2]);

/* Adds to actions or attributes what keeps every descriptor above 2 out of
   the child; 0 if it cannot. */
int machine_id_spawn_close_the_rest(posix_spawn_file_actions_t* actions,
                                    posix_spawnattr_t* attributes);

/* Binds the calling thread, whose binding a child inherits, to the
   processors machine_id_kinds_choose picks (none where the system's
   processors are of one kind), keeping the old binding in saved; 0 if it
   cannot. */
int machine_id_spawn_bind_begin(spawn_binding* saved);

/* Gives the calling thread back the binding kept by machine_id_spawn_bind_begin. */
void machine_id_spawn_bind_end(const spawn_binding* saved);

/* Writes the absolute path of the calling program's own executable into
   path; its length, or 0 if it cannot be learnt or does not fit. */
size_t machine_id_spawn_own_executable(char* path, size_t capacity);

/* A descriptor, closing on exec, that stays bound to the child pid for good
   and polls readable once it has ended (Linux: a pidfd); -1 where the
   system has none. */
int machine_id_spawn_watch_open(pid_t pid);

/* Sends signal to the child that watch holds; 0 if it cannot (errno ESRCH
   once the child has been reaped). */
int machine_id_spawn_watch_signal(int watch, int signal);

/* Sends signal to the process group that the child watch holds led, even
   once the child has been reaped; 0 if it cannot (errno ESRCH when the
   group has no process left, another where the system cannot). */
int machine_id_spawn_watch_signal_group(int watch, int signal);

/* waitid on the child that watch holds, with these options. */
int machine_id_spawn_watch_wait(int watch, siginfo_t* info, int options);

#endif
