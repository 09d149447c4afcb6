/* SPDX-License-Identifier: MIT */
/* What the library's sources use of <time.h>, with macOS's values, for the
   build without an SDK. */
#ifndef MACHINE_ID_MACOS_TIME_H
#define MACHINE_ID_MACOS_TIME_H

#include <_availability.h>
#include <sys/types.h>

struct timespec {
  time_t tv_sec;
  long tv_nsec;
};

typedef enum { CLOCK_REALTIME = 0, CLOCK_MONOTONIC = 6 } clockid_t;

MACOS_SINCE(10.12) int clock_gettime(clockid_t clock, struct timespec* now);
int nanosleep(const struct timespec* pause, struct timespec* left);

#endif
