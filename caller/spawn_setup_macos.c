/* SPDX-License-Identifier: MIT
   macOS: every descriptor not named in the file actions closes in the
   child; no process descriptor, so the child is held by its process ID
   alone (started in spawn_start_macos.c). There is no pipe2: another
   thread's fork between pipe and fcntl may inherit an end, which then only
   keeps the pipe open, and the call does not wait for its end. */

#include <fcntl.h>
#include <limits.h>
#include <mach-o/dyld.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "spawn_setup.h"

int machine_id_spawn_pipe(int fds[2]) {
  if (pipe(fds) != 0) return 0;
  if (fcntl(fds[0], F_SETFD, FD_CLOEXEC) == 0 && fcntl(fds[1], F_SETFD, FD_CLOEXEC) == 0 &&
      fcntl(fds[0], F_SETFL, O_NONBLOCK) == 0) {
    return 1;
  }
  close(fds[0]);
  close(fds[1]);
  return 0;
}

int machine_id_spawn_close_the_rest(posix_spawn_file_actions_t* actions,
                                    posix_spawnattr_t* attributes) {
  (void)actions;
  short flags = 0;
  return posix_spawnattr_getflags(attributes, &flags) == 0 &&
         posix_spawnattr_setflags(attributes, (short)(flags | POSIX_SPAWN_CLOEXEC_DEFAULT)) == 0;
}

size_t machine_id_spawn_own_executable(char* path, size_t capacity) {
  /* The path the program was started by, which may hold links and "..":
     resolved, as on Linux, to the file itself. */
  char given[PATH_MAX], resolved[PATH_MAX];
  uint32_t size = sizeof given;
  if (_NSGetExecutablePath(given, &size) != 0 || realpath(given, resolved) == NULL) return 0;
  const size_t n = strlen(resolved);
  if (n >= capacity || resolved[0] != '/') return 0;
  memcpy(path, resolved, n + 1);
  return n;
}
