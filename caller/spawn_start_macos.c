/* SPDX-License-Identifier: MIT
   macOS: the helper started by posix_spawn, which gives no process
   descriptor: it is held by its process ID alone, and not bound (a process
   there has no processor binding to give). */

#include <signal.h>
#include <spawn.h>

#include "spawn_setup.h"

extern char** environ;

/* posix_spawn with the file actions and attributes set; 0 if it could not
   start the helper. */
static int spawn_with(const spawn_request* request, pid_t* pid, posix_spawn_file_actions_t* actions,
                      posix_spawnattr_t* attributes) {
  /* The helper starts as from a shell: no signal blocked, none ignored. */
  sigset_t none, every;
  sigemptyset(&none);
  sigfillset(&every);
  sigdelset(&every, SIGKILL);
  sigdelset(&every, SIGSTOP);
  const short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP;
  return posix_spawnattr_setflags(attributes, flags) == 0 &&
         posix_spawnattr_setpgroup(attributes, 0) == 0 &&
         posix_spawnattr_setsigmask(attributes, &none) == 0 &&
         posix_spawnattr_setsigdefault(attributes, &every) == 0 &&
         posix_spawn_file_actions_adddup2(actions, request->output, 1) == 0 &&
         posix_spawn_file_actions_adddup2(actions, request->null, 0) == 0 &&
         posix_spawn_file_actions_adddup2(actions, request->null, 2) == 0 &&
         machine_id_spawn_close_the_rest(actions, attributes) &&
         posix_spawn(pid, request->file, actions, attributes, request->argv, environ) == 0;
}

machine_id_status machine_id_spawn_start(const spawn_request* request, spawn_child* child) {
  child->pidfd = -1;
  child->calls = NULL;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  int started = 0;
  if (posix_spawn_file_actions_init(&actions) == 0) {
    if (posix_spawnattr_init(&attributes) == 0) {
      started = spawn_with(request, &child->pid, &actions, &attributes);
      posix_spawnattr_destroy(&attributes);
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  if (!started) child->pid = 0; /* no child to reap */
  return started ? machine_id_read : machine_id_not_started;
}
