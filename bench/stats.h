/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_BENCH_STATS_H
#define MACHINE_ID_BENCH_STATS_H

/* Interleaved rounds of calls, each timed, and their summary: the median
   time of each call and, against the first call of the round (the baseline),
   the median and quartiles of the per-round ratios. */

#include <stddef.h>

enum { bench_max_calls = 12, bench_max_rounds = 20000 };

typedef struct bench_call {
  const char* name;
  int (*run)(void); /* 1 if the call read the identifier */
} bench_call;

/* A call's median time, and the median and quantiles of its per-round
   ratios to the baseline's time. */
typedef struct bench_summary {
  double median_us, ratio, q1, q3, p90;
} bench_summary;

/* Runs rounds rounds of every call (the order turned each round), timing
   each with now_us, into summaries (one a call). 0 if a call failed. */
int bench_measure(const bench_call* calls, int count, int rounds, double (*now_us)(void),
                  bench_summary* summaries);

/* bench_measure, printing one Markdown table row per call: name, median
   µs, × baseline median, quartiles, 90th percentile. */
int bench_run(const bench_call* calls, int count, int rounds, double (*now_us)(void));

#endif
