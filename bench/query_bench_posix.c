/* SPDX-License-Identifier: MIT
   The in-process cost of one library call on POSIX against the floor, the
   same helper started by a bare posix_spawn with a pipe and waitpid, in
   interleaved rounds: first unpinned, then with the process pinned to its
   first processor (where the library binds the helper too). Between them,
   the throughput of 1 and of 16 threads calling at once: every call's
   helper runs on that one processor.
   usage: query-bench HELPER-PATH ROUNDS */

#define _GNU_SOURCE

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "machine_id_caller.h"
#include "machine_id_query.h"
#include "stats.h"

extern char** environ;

static char* helper;
static char challenge[16], response[16];

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static int floor_call(void) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  char* const argv[] = {helper, challenge, response, NULL};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, helper, &actions, NULL, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  char out[512];
  size_t filled = 0;
  for (ssize_t n; spawned && (n = read(fds[0], out + filled, sizeof out - filled)) > 0;) {
    filled += (size_t)n;
  }
  close(fds[0]);
  int status = 0;
  return spawned && waitpid(pid, &status, 0) == pid && status == 0 && filled > 0;
}

static int library_call(void) {
  char out[512];
  return machine_id_query(helper, out, sizeof out, 10000) == machine_id_read;
}

enum { most_threads = 16, calls_per_thread = 100 };

static void* call_repeatedly(void* call) {
  int (*run)(void) = *(int (**)(void))call;
  for (int i = 0; i < calls_per_thread; ++i) run();
  return NULL;
}

/* Calls per second with threads threads calling run at once. */
static double throughput(int (*run)(void), int threads) {
  pthread_t started[most_threads];
  const double start = now_us();
  int count = 0;
  while (count < threads && pthread_create(&started[count], NULL, call_repeatedly, &run) == 0) {
    ++count;
  }
  for (int i = 0; i < count; ++i) pthread_join(started[i], NULL);
  return count * calls_per_thread / ((now_us() - start) / 1e6);
}

static void pin_to_first_processor(void) {
  cpu_set_t allowed, one;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
    return;
  }
}

int main(int argc, char** argv) {
  int32_t c = 0;
  if (argc != 3 || !machine_id_fresh_challenge(&c)) {
    fputs("usage: query-bench-posix HELPER-PATH ROUNDS\n", stderr);
    return 2;
  }
  helper = argv[1];
  snprintf(challenge, sizeof challenge, "%ld", (long)c);
  snprintf(response, sizeof response, "%ld", (long)machine_id_response(c));
  const int rounds = atoi(argv[2]);
  const bench_call calls[] = {
      {"floor: posix_spawn, pipe, waitpid", floor_call},
      {"machine_id_query", library_call},
  };
  for (int pinned = 0; pinned < 2; ++pinned) {
    if (pinned) pin_to_first_processor();
    printf("\n%s, %d interleaved rounds\n\n", pinned ? "Pinned to one processor" : "Unpinned",
           rounds);
    puts("| call | median µs | × floor (median) | × floor (quartiles) |");
    puts("|---|---:|---:|---:|");
    if (!bench_run(calls, 2, rounds, now_us)) return 1;
    if (pinned) continue;
    printf("\nThroughput, %d calls a thread\n\n", calls_per_thread);
    puts("| threads | floor calls/s | machine_id_query calls/s |");
    puts("|---:|---:|---:|");
    for (int threads = 1; threads <= most_threads; threads *= most_threads) {
      printf("| %d | %.0f | %.0f |\n", threads, throughput(floor_call, threads),
             throughput(library_call, threads));
    }
  }
  return 0;
}
