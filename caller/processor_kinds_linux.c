/* SPDX-License-Identifier: MIT
   Linux: processor kinds as the kernel describes them in sysfs, read on
   the calling thread: no thread of the library's own runs its code once a
   call has returned, so a module holding it may be unloaded at once. */

#define _GNU_SOURCE

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "kept_once.h"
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
  /* One read: a regular file on a local file system gives less than asked
     only at its end, and one that fills the room is longer than any the
     kernel writes. */
  struct stat status;
  ssize_t got = 0;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    failed(tree, 0);
  } else {
    do got = read(fd, text, capacity - 1);
    while (got < 0 && errno == EINTR);
    if (got < 0) failed(tree, errno);
  }
  close(fd);
  const size_t filled = got > 0 ? (size_t)got : 0;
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

/* Whether set holds every processor of all. */
static int holds_all(const machine_id_cpu_set* set, const machine_id_cpu_set* all) {
  for (uint32_t word = 0; word < machine_id_cpu_words; ++word) {
    if ((all->bits[word] & ~set->bits[word]) != 0) return 0;
  }
  return 1;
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
  /* One cache that every online processor shares tells no kinds apart by
     its size: that is not read. */
  if (read_list(tree, name, &shared) && !holds_all(&shared, online)) {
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

/* File systems whose reads may wait on another process or machine, by
   statfs's f_type: FUSE (virtiofs too), NFS, SMB (three), 9P, Ceph, AFS
   (two), Coda, OrangeFS, GFS2, OCFS2 and Lustre. */
static const uint32_t may_wait[] = {0x65735546u, 0x6969u,     0x517Bu,     0xFF534D42u, 0xFE534D42u,
                                    0x01021997u, 0x00C36400u, 0x5346414Fu, 0x6B414653u, 0x73757245u,
                                    0x13661366u, 0x01161970u, 0x7461636Fu, 0x0BD00BD0u};

static const char system_devices[] = "/sys/devices";

/* The system's kinds, read here; unknown where the tree lies on a file
   system whose reads may wait, so that no read holds a call. */
static machine_id_kinds_read read_system(machine_id_kinds* kinds) {
  kinds->count = 0;
  struct statfs where;
  if (statfs(system_devices, &where) != 0) {
    return may_pass(errno) ? machine_id_kinds_again : machine_id_kinds_unknown;
  }
  for (size_t i = 0; i < sizeof may_wait / sizeof may_wait[0]; ++i) {
    if ((uint32_t)where.f_type == may_wait[i]) return machine_id_kinds_unknown;
  }
  return machine_id_kinds_read_sysfs(system_devices, kinds);
}

/* The first read that did not fail for a passing reason, kept. */
static int kept_state;
static machine_id_kinds kept_kinds;

const machine_id_kinds* machine_id_kinds_of_system_in(machine_id_kinds* room) {
  const machine_id_kinds* kinds = machine_id_kept(&kept_state, &kept_kinds);
  if (kinds != NULL) return kinds;
  if (read_system(room) != machine_id_kinds_again) {
    (void)machine_id_keep(&kept_state, &kept_kinds, room, sizeof *room);
  }
  return room;
}
