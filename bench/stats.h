/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_BENCH_STATS_H
#define MACHINE_ID_BENCH_STATS_H

/* Interleaved rounds of calls, each timed, and their summary: the median
   time of each call and, against the first call of the round (the floor),
   the median and quartiles of the per-round ratios. */

#include <stddef.h>

enum { bench_max_calls = 12, bench_max_rounds = 20000 };

typedef struct bench_call {
  const char* name;
  int (*run)(void); /* 1 if the call read the identifier */
} bench_call;

/* Runs rounds rounds of every call (the order turned each round), timing
   each with now_us; prints one Markdown table row per call. 0 if a call
   failed. */
int bench_run(const bench_call* calls, int count, int rounds, double (*now_us)(void));

#endif
