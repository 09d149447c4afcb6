/* SPDX-License-Identifier: MIT
   The in-process cost of one library call on POSIX against the baseline, the
   same helper started by a bare posix_spawn with a pipe and waitpid, and
   against the baseline bound as the library once bound every helper (to the
   spawning thread's first processor), in interleaved rounds: unpinned,
   with processor 0 busy with other work, and pinned to one processor; and
   calls a second from 1, 4 and 16 threads calling at once, in interleaved
   rounds too, also written to PLOT-DATA for the plot (each thread count
   making at least 200 calls a round, so that one thread's row is steady);
   and the derived call against the raw one, after both have run (Nettle
   loaded), in interleaved rounds.
   usage: query-bench HELPER-PATH ROUNDS PLOT-DATA */

#define _GNU_SOURCE

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "machine_id_caller.h"
#include "machine_id_derived.h"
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

static int spawn_and_read(void) {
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

static int baseline_call(void) { return spawn_and_read(); }

/* The baseline with the spawning thread bound, for the spawn, to the first
   processor it may use: what the library did before it bound by kind. */
static int baseline_bound_call(void) {
  cpu_set_t saved, one;
  if (sched_getaffinity(0, sizeof saved, &saved) != 0) return 0;
  int cpu = 0;
  while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &saved)) ++cpu;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) return 0;
  const int read = spawn_and_read();
  sched_setaffinity(0, sizeof saved, &saved);
  return read;
}

static int library_call(void) {
  char out[512];
  return machine_id_query(helper, out, sizeof out, 10000) == machine_id_read;
}

static int derived_call(void) {
  static const char app[] = "com.example.licence-server";
  char out[machine_id_derived_capacity];
  return machine_id_query_derived(helper, app, sizeof app - 1, out, sizeof out, 10000) ==
         machine_id_read;
}

enum {
  most_threads = 16,
  least_calls_per_thread = 25,
  calls_per_round = 200,
  throughput_rounds = 15
};

static int (*batch_call)(void);
static int batch_threads, calls_per_thread;

static void* call_repeatedly(void* call) {
  int (*run)(void) = *(int (**)(void))call;
  intptr_t failed = 0;
  for (int i = 0; i < calls_per_thread; ++i) failed |= !run();
  return (void*)failed;
}

/* batch_threads threads calling batch_call calls_per_thread times each. */
static int batch(void) {
  pthread_t started[most_threads];
  int count = 0, read = 1;
  while (count < batch_threads &&
         pthread_create(&started[count], NULL, call_repeatedly, &batch_call) == 0) {
    ++count;
  }
  for (int i = 0; i < count; ++i) {
    void* failed = NULL;
    pthread_join(started[i], &failed);
    if (failed != NULL) read = 0;
  }
  return read && count == batch_threads;
}

static int (*const batched[3])(void) = {baseline_call, baseline_bound_call, library_call};
static int batch_0(void) { return batch_call = batched[0], batch(); }
static int batch_1(void) { return batch_call = batched[1], batch(); }
static int batch_2(void) { return batch_call = batched[2], batch(); }

/* Processor 0 kept busy by a thread of its own while spin is set. */
static volatile int spin = 0;
static void* keep_busy(void* unused) {
  (void)unused;
  cpu_set_t zero;
  CPU_ZERO(&zero);
  CPU_SET(0, &zero);
  if (pthread_setaffinity_np(pthread_self(), sizeof zero, &zero) != 0) return NULL;
  while (spin) {
  }
  return NULL;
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

static void table_head(const char* title, int rounds) {
  printf("\n%s, %d interleaved rounds\n\n", title, rounds);
  puts("| call | median µs | × baseline (median) | × baseline (quartiles) | × baseline (p90) |");
  puts("|---|---:|---:|---:|---:|");
}

int main(int argc, char** argv) {
  int32_t c = 0;
  if (argc != 4 || !machine_id_fresh_challenge(&c)) {
    fputs("usage: query-bench HELPER-PATH ROUNDS PLOT-DATA\n", stderr);
    return 2;
  }
  helper = argv[1];
  snprintf(challenge, sizeof challenge, "%ld", (long)c);
  snprintf(response, sizeof response, "%ld", (long)machine_id_response(c));
  const int rounds = atoi(argv[2]);
  FILE* plot = fopen(argv[3], "w");
  if (plot == NULL) return 1;
  /* The baseline against the library, and apart from them (a bound spawn
     leaves the thread on that processor for whatever comes next) the
     baseline against itself bound as the library bound before. */
  const bench_call calls[] = {
      {"baseline: posix_spawn, pipe, waitpid", baseline_call},
      {"machine_id_query", library_call},
  };
  const bench_call before[] = {
      {"baseline: posix_spawn, pipe, waitpid", baseline_call},
      {"baseline bound to the first processor (the library before)", baseline_bound_call},
  };
  table_head("Unpinned", rounds);
  if (!bench_run(calls, 2, rounds, now_us)) return 1;

  spin = 1;
  pthread_t busy;
  if (pthread_create(&busy, NULL, keep_busy, NULL) != 0) return 1;
  table_head("Processor 0 busy with a thread that spins there", rounds);
  int busy_ran = bench_run(calls, 2, rounds, now_us);
  table_head("Processor 0 busy, the baseline bound as the library bound before", rounds);
  busy_ran = busy_ran && bench_run(before, 2, rounds, now_us);
  spin = 0;
  pthread_join(busy, NULL);
  if (!busy_ran) return 1;

  printf(
      "\nCalls a second from threads calling at once, %d calls a round (at least %d a thread), %d "
      "interleaved rounds\n\n",
      calls_per_round, least_calls_per_thread, throughput_rounds);
  puts(
      "| threads | baseline calls/s | baseline bound to one processor calls/s | machine_id_query "
      "calls/s "
      "| "
      "machine_id_query × baseline | bound baseline × baseline |");
  puts("|---:|---:|---:|---:|---:|---:|");
  fputs("# threads baseline bound-baseline library\n", plot);
  const bench_call batches[] = {
      {"baseline", batch_0}, {"baseline bound", batch_1}, {"machine_id_query", batch_2}};
  const int thread_counts[] = {1, 4, 16};
  for (int t = 0; t < 3; ++t) {
    batch_threads = thread_counts[t];
    calls_per_thread = calls_per_round / batch_threads;
    if (calls_per_thread < least_calls_per_thread) calls_per_thread = least_calls_per_thread;
    bench_summary s[3];
    if (!bench_measure(batches, 3, throughput_rounds, now_us, s)) return 1;
    const double calls_made = (double)batch_threads * calls_per_thread;
    double per_second[3];
    for (int i = 0; i < 3; ++i) per_second[i] = calls_made / (s[i].median_us / 1e6);
    /* Throughput against the baseline's, round by round: the inverse time ratio. */
    printf("| %d | %.0f | %.0f | %.0f | %.2f | %.2f |\n", batch_threads, per_second[0],
           per_second[1], per_second[2], 1 / s[2].ratio, 1 / s[1].ratio);
    fprintf(plot, "%d %.0f %.0f %.0f\n", batch_threads, per_second[0], per_second[1],
            per_second[2]);
  }
  fclose(plot);

  /* The derived call against the raw one, steady: the rounds' warm-up
     makes the first derivation, and Nettle's loading, before any is timed. */
  const bench_call derived[] = {{"machine_id_query (the baseline here)", library_call},
                                {"machine_id_query_derived", derived_call}};
  table_head("The derived call against the raw one, steady state, unpinned", rounds);
  if (!bench_run(derived, 2, rounds, now_us)) return 1;

  pin_to_first_processor();
  table_head("Pinned to one processor", rounds);
  if (!bench_run(calls, 2, rounds, now_us)) return 1;
  table_head("The derived call against the raw one, steady state, pinned to one processor", rounds);
  return bench_run(derived, 2, rounds, now_us) ? 0 : 1;
}
