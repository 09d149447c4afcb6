/* SPDX-License-Identifier: MIT
   macOS: no processor binding to give a process; every descriptor not
   named in the file actions closes in the child. */

#include <fcntl.h>
#include <unistd.h>

#include "spawn_setup.h"

int spawn_pipe(int fds[2]) {
  if (pipe(fds) != 0) return 0;
  if (fcntl(fds[0], F_SETFD, FD_CLOEXEC) == 0 && fcntl(fds[1], F_SETFD, FD_CLOEXEC) == 0) return 1;
  close(fds[0]);
  close(fds[1]);
  return 0;
}

int spawn_close_the_rest(posix_spawn_file_actions_t* actions, posix_spawnattr_t* attributes) {
  (void)actions;
  short flags = 0;
  return posix_spawnattr_getflags(attributes, &flags) == 0 &&
         posix_spawnattr_setflags(attributes, (short)(flags | POSIX_SPAWN_CLOEXEC_DEFAULT)) == 0;
}

int spawn_bind_begin(spawn_binding* saved) {
  saved->changed = 0;
  return 1;
}

void spawn_bind_end(const spawn_binding* saved) { (void)saved; }
