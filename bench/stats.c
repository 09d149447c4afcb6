/* SPDX-License-Identifier: MIT
   The rounds and their summary, the same on every platform. */

#include "stats.h"

#include <stdio.h>
#include <stdlib.h>

static double times[bench_max_calls][bench_max_rounds];

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

/* The q-quantile of values (sorted in place). */
static double quantile(double* values, int count, double q) {
  qsort(values, (size_t)count, sizeof values[0], by_value);
  const double at = q * (count - 1);
  const int low = (int)at;
  const double part = at - low;
  return low + 1 < count ? values[low] * (1 - part) + values[low + 1] * part : values[low];
}

int bench_measure(const bench_call* calls, int count, int rounds, double (*now_us)(void),
                  bench_summary* summaries) {
  if (count > bench_max_calls || rounds > bench_max_rounds || rounds < 1) return 0;
  const int warm_rounds = rounds < 20 ? 1 : 20;
  for (int warm = 0; warm < warm_rounds; ++warm) {
    for (int c = 0; c < count; ++c) calls[c].run();
  }
  for (int round = 0; round < rounds; ++round) {
    for (int i = 0; i < count; ++i) {
      const int c = (i + round) % count;
      const double start = now_us();
      if (!calls[c].run()) {
        fprintf(stderr, "%s failed\n", calls[c].name);
        return 0;
      }
      times[c][round] = now_us() - start;
    }
  }
  static double ratios[bench_max_rounds], sorted[bench_max_rounds];
  for (int c = 0; c < count; ++c) {
    for (int round = 0; round < rounds; ++round) {
      ratios[round] = times[c][round] / times[0][round];
      sorted[round] = times[c][round];
    }
    summaries[c].median_us = quantile(sorted, rounds, 0.5);
    summaries[c].q1 = quantile(ratios, rounds, 0.25);
    summaries[c].q3 = quantile(ratios, rounds, 0.75);
    summaries[c].p90 = quantile(ratios, rounds, 0.9);
    summaries[c].ratio = quantile(ratios, rounds, 0.5);
  }
  return 1;
}

int bench_run(const bench_call* calls, int count, int rounds, double (*now_us)(void)) {
  bench_summary summaries[bench_max_calls];
  if (!bench_measure(calls, count, rounds, now_us, summaries)) return 0;
  for (int c = 0; c < count; ++c) {
    const bench_summary* s = &summaries[c];
    printf("| %s | %.0f | %.3f | %.3f–%.3f | %.3f |\n", calls[c].name, s->median_us, s->ratio,
           s->q1, s->q3, s->p90);
  }
  return 1;
}
