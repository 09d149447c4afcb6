/* SPDX-License-Identifier: MIT
   The held /sys/devices of held_sysfs.h: open, open64, statfs and statfs64
   of the program's own, which go to the kernel by system calls. */

#define _GNU_SOURCE

#include "held_sysfs.h"

#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static pid_t holding; /* the process that holds; 0 while none does */
static pid_t reader;  /* the thread held; 0 while none is */
static int released = 1;
static int on_fuse;

void held_sysfs_hold(void) {
  __atomic_store_n(&reader, 0, __ATOMIC_SEQ_CST);
  __atomic_store_n(&released, 0, __ATOMIC_SEQ_CST);
  __atomic_store_n(&holding, getpid(), __ATOMIC_SEQ_CST);
}

static void pause_1_ms(void) {
  const struct timespec ms = {0, 1000000};
  nanosleep(&ms, NULL);
}

int held_sysfs_wait_for_reader(unsigned timeout_ms) {
  for (unsigned waited = 0; waited < timeout_ms; ++waited) {
    if (__atomic_load_n(&reader, __ATOMIC_SEQ_CST) != 0) return 1;
    pause_1_ms();
  }
  return 0;
}

void held_sysfs_release(void) { __atomic_store_n(&released, 1, __ATOMIC_SEQ_CST); }

/* Holds the calling thread if it is the first to read sysfs while held. */
static void maybe_hold(const char* path) {
  static const char devices[] = "/sys/devices/";
  if (strncmp(path, devices, sizeof devices - 1) != 0 ||
      __atomic_load_n(&holding, __ATOMIC_SEQ_CST) != getpid()) {
    return;
  }
  pid_t none = 0;
  const pid_t self = (pid_t)syscall(SYS_gettid);
  if (!__atomic_compare_exchange_n(&reader, &none, self, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST) &&
      none != self) {
    return;
  }
  while (!__atomic_load_n(&released, __ATOMIC_SEQ_CST)) pause_1_ms();
}

static int open_file(const char* path, int flags, va_list rest) {
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(rest, int) : 0;
  maybe_hold(path);
  return (int)syscall(SYS_openat, AT_FDCWD, path, flags, mode);
}

int open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = open_file(path, flags, rest);
  va_end(rest);
  return fd;
}

int open64(const char* path, int flags, ...) __attribute__((alias("open")));

void held_sysfs_on_fuse(void) { __atomic_store_n(&on_fuse, 1, __ATOMIC_SEQ_CST); }

/* FUSE's f_type, as the kernel gives it. */
enum { fuse_magic = 0x65735546 };

int statfs(const char* path, struct statfs* where) {
  const int got = (int)syscall(SYS_statfs, path, where);
  if (got == 0 && __atomic_load_n(&on_fuse, __ATOMIC_SEQ_CST) &&
      strncmp(path, "/sys/devices", 12) == 0) {
    where->f_type = fuse_magic;
  }
  return got;
}

int statfs64(const char* path, struct statfs64* where) {
  return statfs(path, (struct statfs*)where);
}
