/* SPDX-License-Identifier: MIT
   Programs timed side by side: each round starts every program once (the
   order turned each round), stdout and stderr on /dev/null, and waits for
   it; the first program is the baseline the others are measured against.
   usage: programs-bench ROUNDS NAME COMMAND... [-- NAME COMMAND...]... */

#define _GNU_SOURCE

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "stats.h"

extern char** environ;

static char** programs[bench_max_calls];

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static int run_program(int k) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, programs[k][0], &actions, NULL, programs[k], environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return spawned && waitpid(pid, &status, 0) == pid && WIFEXITED(status);
}

#define RUN(k) \
  static int run_##k(void) { return run_program(k); }
RUN(0)
RUN(1)
RUN(2)
RUN(3)
RUN(4)
RUN(5)
RUN(6)
RUN(7)
RUN(8)
RUN(9)
RUN(10)
RUN(11)
static int (*const runs[bench_max_calls])(void) = {run_0, run_1, run_2, run_3, run_4,  run_5,
                                                   run_6, run_7, run_8, run_9, run_10, run_11};

int main(int argc, char** argv) {
  if (argc < 4) {
    fputs("usage: programs-bench ROUNDS NAME COMMAND... [-- NAME COMMAND...]...\n", stderr);
    return 2;
  }
  const int rounds = atoi(argv[1]);
  bench_call calls[bench_max_calls];
  int count = 0;
  for (int at = 2; at < argc && count < bench_max_calls;) {
    calls[count].name = argv[at];
    calls[count].run = runs[count];
    programs[count] = &argv[at + 1];
    int end = at + 1;
    while (end < argc && strcmp(argv[end], "--") != 0) ++end;
    argv[end < argc ? end : argc] = NULL;
    at = end + 1;
    ++count;
  }
  puts("| program | median µs | × baseline (median) | × baseline (quartiles) | × baseline (p90) |");
  puts("|---|---:|---:|---:|---:|");
  return bench_run(calls, count, rounds, now_us) ? 0 : 1;
}
