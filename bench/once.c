/* SPDX-License-Identifier: MIT
   The one-call program's main, the same for both calls. */

#define _POSIX_C_SOURCE 200809L /* clock_gettime */

#include "once.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

int main(int argc, char** argv) {
  const int timed = argc == 3 && strcmp(argv[2], "--time") == 0;
  if (argc != 2 && !timed) {
    fputs("usage: query-once|derive-once HELPER [--time]\n", stderr);
    return 2;
  }
  char out[once_capacity];
  const double start = now_us();
  const machine_id_status status = once_call(argv[1], out, sizeof out);
  const double took = now_us() - start;
  if (status != machine_id_read) return (int)status;
  if (timed) return printf("%.1f\n", took) < 0;
  return fputs(out, stdout) < 0;
}
