/* SPDX-License-Identifier: MIT
   Linux: processor kinds as the kernel describes them in sysfs, read once
   per process on a thread of its own, so that a file that never answers
   holds no call past its deadline. */

#define _GNU_SOURCE

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "processor_kinds.h"

/* A read of the sysfs tree under devices: broken once a file was there but
   could not be read (not a regular one, or an error), transient once a read
   failed for want of something that may come back (descriptors, memory). */
typedef struct sysfs {
  const char* devices;
  int broken;
  int transient;
} sysfs;

static int may_pass(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS ||
         error == EAGAIN || error == EINTR;
}

/* Notes why a file that is there could not be read. */
static void failed(sysfs* tree, int error) {
  tree->broken = 1;
  tree->transient |= may_pass(error);
}

/* The text of the file devices/name, NUL-terminated; 0 if it is absent,
   cannot be read, or is no regular file (a FIFO or a device would block or
   never end). Opened without blocking, which regular files ignore. */
static int read_text(sysfs* tree, const char* name, char* text, size_t capacity) {
  char path[4096];
  const int n = snprintf(path, sizeof path, "%s/%s", tree->devices, name);
  if (n < 0 || (size_t)n >= sizeof path) return 0;
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) failed(tree, errno);
    return 0;
  }
  struct stat status;
  size_t filled = 0;
  int whole = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (!whole) failed(tree, 0);
  while (whole) {
    const ssize_t got = read(fd, text + filled, capacity - 1 - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed(tree, errno);
    if (got <= 0) {
      whole = got == 0;
      break;
    }
    filled += (size_t)got;
    if (filled == capacity - 1) whole = 0; /* longer than any the kernel writes */
  }
  close(fd);
  text[filled] = '\0';
  return whole && filled > 0;
}

static int read_number(const char** at, uint32_t* value) {
  if (**at < '0' || **at > '9') return 0;
  uint32_t n = 0;
  for (; **at >= '0' && **at <= '9'; ++*at) {
    if (n > 100000u) return 0;
    n = 10u * n + (uint32_t)(**at - '0');
  }
  *value = n;
  return 1;
}

/* A cpulist ("0-3,8,10-11") into set, processors past the mask left out;
   0 if it is no cpulist. */
static int parse_list(const char* text, machine_id_cpu_set* set) {
  memset(set, 0, sizeof *set);
  const char* at = text;
  if (*at == '\n' || *at == '\0') return 1; /* no processor */
  for (;;) {
    uint32_t first = 0, last = 0;
    if (!read_number(&at, &first)) return 0;
    last = first;
    if (*at == '-' && (++at, !read_number(&at, &last))) return 0;
    if (last < first) return 0;
    for (uint32_t cpu = first; cpu <= last && cpu < 64u * machine_id_cpu_words; ++cpu) {
      set->bits[cpu / 64u] |= (uint64_t)1 << (cpu % 64u);
    }
    if (*at != ',') break;
    ++at;
  }
  return *at == '\n' || *at == '\0';
}

static int read_list(sysfs* tree, const char* name, machine_id_cpu_set* set) {
  char text[4096];
  return read_text(tree, name, text, sizeof text) && parse_list(text, set);
}

/* A cache's size as sysfs writes it ("30720K"), in bytes; 0 if unreadable. */
static uint64_t read_size(sysfs* tree, const char* name) {
  char text[64];
  if (!read_text(tree, name, text, sizeof text)) return 0;
  const char* at = text;
  uint32_t n = 0;
  if (!read_number(&at, &n)) return 0;
  const uint64_t unit = *at == 'K' ? 1024u : *at == 'M' ? 1024u * 1024u : 1u;
  return n * unit;
}

static int has(const machine_id_cpu_set* set, uint32_t cpu) {
  return (set->bits[cpu / 64u] >> (cpu % 64u)) & 1u;
}

/* Adds processor cpu and every online one that shares its last-level
   cache, not yet done, to kinds; 0 past the most kinds. */
static int add_cache_of(sysfs* tree, uint32_t cpu, const machine_id_cpu_set* online,
                        const machine_id_cpu_set types[2], machine_id_cpu_set* done,
                        machine_id_kinds* kinds) {
  char name[96];
  snprintf(name, sizeof name, "system/cpu/cpu%u/cache/index3/shared_cpu_list", (unsigned)cpu);
  uint64_t size = 0;
  machine_id_cpu_set shared;
  memset(&shared, 0, sizeof shared);
  if (read_list(tree, name, &shared)) {
    snprintf(name, sizeof name, "system/cpu/cpu%u/cache/index3/size", (unsigned)cpu);
    size = read_size(tree, name);
  }
  shared.bits[cpu / 64u] |= (uint64_t)1 << (cpu % 64u);
  /* Every online processor sharing this one's cache has its size. */
  for (uint32_t other = cpu; other < 64u * machine_id_cpu_words; ++other) {
    if (shared.bits[other / 64u] == 0) {
      other |= 63u;
      continue;
    }
    if (!has(&shared, other) || !has(online, other) || has(done, other)) continue;
    const uint32_t type = has(&types[0], other) ? 1u : has(&types[1], other) ? 2u : 0u;
    if (!machine_id_kinds_add(kinds, other, type, size)) return 0;
    done->bits[other / 64u] |= (uint64_t)1 << (other % 64u);
  }
  return 1;
}

static machine_id_kinds_read read_sysfs(sysfs* tree, machine_id_kinds* kinds) {
  kinds->count = 0;
  machine_id_cpu_set online, types[2], done;
  if (!read_list(tree, "system/cpu/online", &online)) return machine_id_kinds_unknown;
  /* Only a hybrid processor has these; elsewhere every core is of type 0. */
  if (!read_list(tree, "cpu_core/cpus", &types[0])) memset(&types[0], 0, sizeof types[0]);
  if (!read_list(tree, "cpu_atom/cpus", &types[1])) memset(&types[1], 0, sizeof types[1]);
  memset(&done, 0, sizeof done);
  for (uint32_t cpu = 0; cpu < 64u * machine_id_cpu_words; ++cpu) {
    if ((online.bits[cpu / 64u] & ~done.bits[cpu / 64u]) == 0) {
      cpu |= 63u; /* none left in this word */
      continue;
    }
    if (!has(&online, cpu) || has(&done, cpu)) continue;
    if (!add_cache_of(tree, cpu, &online, types, &done, kinds)) break; /* too many: unknown */
  }
  return kinds->count > 0 ? machine_id_kinds_known : machine_id_kinds_unknown;
}

machine_id_kinds_read machine_id_kinds_read_sysfs(const char* devices, machine_id_kinds* kinds) {
  sysfs tree = {devices, 0, 0};
  const machine_id_kinds_read got = read_sysfs(&tree, kinds);
  if (!tree.broken) return got;
  /* What could be read of a tree with a file missing is no description. */
  kinds->count = 0;
  return tree.transient ? machine_id_kinds_again : machine_id_kinds_unknown;
}

int machine_id_kinds_from_sysfs(const char* devices, machine_id_kinds* kinds) {
  return machine_id_kinds_read_sysfs(devices, kinds) == machine_id_kinds_known;
}

/* The system's kinds, read by a thread of their own that the calls wait
   for, each until its own deadline. A call that has waited its whole time
   gives up on the read for the calls after it, which take the kinds as
   unknown until it ends; a read that failed for a reason that may pass is
   made again by the next call. */
typedef enum system_read { read_not_begun, read_running, read_done } system_read;

static struct {
  pthread_mutex_t lock;
  pthread_cond_t ended;
  system_read state;
  int given_up;
  machine_id_kinds kinds;
} shared_read = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, read_not_begun, 0, {0}};

static const machine_id_kinds unknown_kinds = {0};
static pthread_once_t clock_once = PTHREAD_ONCE_INIT;
static clockid_t wait_clock = CLOCK_REALTIME;

/* The calls' deadlines are on the monotonic clock: so is the wait, where
   the C library lets it be (else the static condition, on the real-time
   clock, stays). */
static void set_wait_clock(void) {
  pthread_condattr_t attributes;
  if (pthread_condattr_init(&attributes) != 0) return;
  if (pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0 &&
      pthread_cond_init(&shared_read.ended, &attributes) == 0) {
    wait_clock = CLOCK_MONOTONIC;
  }
  pthread_condattr_destroy(&attributes);
}

static void* read_system(void* unused) {
  (void)unused;
  machine_id_kinds kinds;
  const machine_id_kinds_read got = machine_id_kinds_read_sysfs("/sys/devices", &kinds);
  pthread_mutex_lock(&shared_read.lock);
  shared_read.kinds = kinds;
  shared_read.state = got == machine_id_kinds_again ? read_not_begun : read_done;
  shared_read.given_up = 0;
  pthread_cond_broadcast(&shared_read.ended);
  pthread_mutex_unlock(&shared_read.lock);
  return NULL;
}

/* Starts the read on a thread of its own, detached, with every signal
   blocked so that none of the caller's handlers runs there; 0 if it
   cannot. Called with the lock held. */
static int begin_read(void) {
  sigset_t every, saved;
  sigfillset(&every);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  pthread_t reader;
  int begun = 0;
  if (pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
      pthread_sigmask(SIG_BLOCK, &every, &saved) == 0) {
    begun = pthread_create(&reader, &attributes, read_system, NULL) == 0;
    pthread_sigmask(SIG_SETMASK, &saved, NULL);
  }
  pthread_attr_destroy(&attributes);
  if (begun) shared_read.state = read_running;
  return begun;
}

/* deadline_ms as a time on the wait's clock. */
static struct timespec wait_until(uint64_t deadline_ms) {
  struct timespec now, at;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t now_ms = (uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u;
  const uint64_t left = deadline_ms > now_ms ? deadline_ms - now_ms : 0;
  clock_gettime(wait_clock, &at);
  const uint64_t ns = (uint64_t)at.tv_nsec + (left % 1000u) * 1000000u;
  at.tv_sec += (time_t)(left / 1000u + ns / 1000000000u);
  at.tv_nsec = (long)(ns % 1000000000u);
  return at;
}

const machine_id_kinds* machine_id_kinds_of_system_by(uint64_t deadline_ms) {
  (void)pthread_once(&clock_once, set_wait_clock);
  pthread_mutex_lock(&shared_read.lock);
  /* No thread to read them (none can be made now): unknown for this call. */
  if (shared_read.state == read_not_begun && !begin_read()) {
    pthread_mutex_unlock(&shared_read.lock);
    return &unknown_kinds;
  }
  int waited_out = 0;
  const struct timespec until =
      shared_read.state == read_done ? (struct timespec){0, 0} : wait_until(deadline_ms);
  while (shared_read.state == read_running && !shared_read.given_up && !waited_out) {
    waited_out = pthread_cond_timedwait(&shared_read.ended, &shared_read.lock, &until) != 0;
  }
  if (shared_read.state == read_running && waited_out) shared_read.given_up = 1;
  const machine_id_kinds* kinds = shared_read.state == read_done ? &shared_read.kinds
                                  : waited_out                   ? NULL
                                                                 : &unknown_kinds;
  pthread_mutex_unlock(&shared_read.lock);
  return kinds;
}
