/* SPDX-License-Identifier: MIT
   The baseline of a program that queries once: the same helper started by
   posix_spawn with a pair given on the command line, its stdout read
   through a pipe until it ends, the helper reaped, what it wrote printed.
   usage: spawn-once HELPER CHALLENGE RESPONSE */

#define _POSIX_C_SOURCE 200809L

#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc != 4) {
    fputs("usage: spawn-once HELPER CHALLENGE RESPONSE\n", stderr);
    return 2;
  }
  int output[2];
  if (pipe(output) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  posix_spawn_file_actions_addclose(&actions, output[1]);
  char* helper_argv[] = {argv[1], argv[2], argv[3], NULL};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[1], &actions, NULL, helper_argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  char out[4097];
  size_t filled = 0;
  for (ssize_t got = 1; spawned && got > 0 && filled < sizeof out - 1; filled += (size_t)got) {
    got = read(output[0], out + filled, sizeof out - 1 - filled);
    if (got < 0) got = 0;
  }
  close(output[0]);
  int status = 0;
  if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0 || filled == 0) {
    return 1;
  }
  return fwrite(out, 1, filled, stdout) != filled;
}
