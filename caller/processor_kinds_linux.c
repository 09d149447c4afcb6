/* SPDX-License-Identifier: MIT
   Linux: processor kinds as the kernel describes them in sysfs, read once
   per process. */

#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "processor_kinds.h"

/* The text of the file devices/name, NUL-terminated; 0 if it cannot be read. */
static int read_text(const char* devices, const char* name, char* text, size_t capacity) {
  char path[4096];
  const int n = snprintf(path, sizeof path, "%s/%s", devices, name);
  if (n < 0 || (size_t)n >= sizeof path) return 0;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t filled = 0;
  for (;;) {
    const ssize_t got = read(fd, text + filled, capacity - 1 - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += (size_t)got;
    if (filled == capacity - 1) break;
  }
  close(fd);
  text[filled] = '\0';
  return filled > 0 && filled < capacity - 1;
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

static int read_list(const char* devices, const char* name, machine_id_cpu_set* set) {
  char text[4096];
  return read_text(devices, name, text, sizeof text) && parse_list(text, set);
}

/* A cache's size as sysfs writes it ("30720K"), in bytes; 0 if unreadable. */
static uint64_t read_size(const char* devices, const char* name) {
  char text[64];
  if (!read_text(devices, name, text, sizeof text)) return 0;
  const char* at = text;
  uint32_t n = 0;
  if (!read_number(&at, &n)) return 0;
  const uint64_t unit = *at == 'K' ? 1024u : *at == 'M' ? 1024u * 1024u : 1u;
  return n * unit;
}

static int has(const machine_id_cpu_set* set, uint32_t cpu) {
  return (set->bits[cpu / 64u] >> (cpu % 64u)) & 1u;
}

int machine_id_kinds_from_sysfs(const char* devices, machine_id_kinds* kinds) {
  kinds->count = 0;
  machine_id_cpu_set online, types[2], done, shared;
  if (!read_list(devices, "system/cpu/online", &online)) return 0;
  /* Only a hybrid processor has these; elsewhere every core is of type 0. */
  if (!read_list(devices, "cpu_core/cpus", &types[0])) memset(&types[0], 0, sizeof types[0]);
  if (!read_list(devices, "cpu_atom/cpus", &types[1])) memset(&types[1], 0, sizeof types[1]);
  memset(&done, 0, sizeof done);
  for (uint32_t cpu = 0; cpu < 64u * machine_id_cpu_words; ++cpu) {
    if ((online.bits[cpu / 64u] & ~done.bits[cpu / 64u]) == 0) {
      cpu |= 63u; /* none left in this word */
      continue;
    }
    if (!has(&online, cpu) || has(&done, cpu)) continue;
    char name[96];
    snprintf(name, sizeof name, "system/cpu/cpu%u/cache/index3/shared_cpu_list", (unsigned)cpu);
    uint64_t size = 0;
    memset(&shared, 0, sizeof shared);
    if (read_list(devices, name, &shared)) {
      snprintf(name, sizeof name, "system/cpu/cpu%u/cache/index3/size", (unsigned)cpu);
      size = read_size(devices, name);
    }
    shared.bits[cpu / 64u] |= (uint64_t)1 << (cpu % 64u);
    /* Every online processor sharing this one's cache has its size. */
    for (uint32_t other = cpu; other < 64u * machine_id_cpu_words; ++other) {
      if (shared.bits[other / 64u] == 0) {
        other |= 63u;
        continue;
      }
      if (!has(&shared, other) || !has(&online, other) || has(&done, other)) continue;
      const uint32_t type = has(&types[0], other) ? 1u : has(&types[1], other) ? 2u : 0u;
      if (!machine_id_kinds_add(kinds, other, type, size)) return 1; /* too many: unknown */
      done.bits[other / 64u] |= (uint64_t)1 << (other % 64u);
    }
  }
  return kinds->count > 0;
}

static machine_id_kinds system_kinds;
static pthread_once_t system_kinds_once = PTHREAD_ONCE_INIT;

static void read_system_kinds(void) {
  if (!machine_id_kinds_from_sysfs("/sys/devices", &system_kinds)) system_kinds.count = 0;
}

const machine_id_kinds* machine_id_kinds_of_system(void) {
  (void)pthread_once(&system_kinds_once, read_system_kinds);
  return &system_kinds;
}
