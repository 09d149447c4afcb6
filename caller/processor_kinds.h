/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_PROCESSOR_KINDS_H
#define MACHINE_ID_PROCESSOR_KINDS_H

/* Which processors a helper may run on. On a hybrid processor the kinds of
   core answer cpuid differently, so the helper runs on one kind, the
   lowest usable processor's (machine_id_kinds_bind holds the rule). A kind
   is one core type with one last-level cache (its size; none is a size of
   0): the same model's cores of two sockets are one kind. */

#include <stddef.h>
#include <stdint.h>

/* Up to 4,096 processors: on Windows processor 64 * group + number. */
enum { machine_id_cpu_words = 64, machine_id_kinds_most = 16 };

typedef struct machine_id_cpu_set {
  uint64_t bits[machine_id_cpu_words];
} machine_id_cpu_set;

/* The system's processors, kind by kind; count 0 when they could not be
   told apart. */
typedef struct machine_id_kinds {
  uint32_t count;
  uint32_t core_type[machine_id_kinds_most];  /* 0 where the system names none */
  uint64_t cache_size[machine_id_kinds_most]; /* 0: none, or one every processor shares */
  machine_id_cpu_set cpus[machine_id_kinds_most];
} machine_id_kinds;

/* Windows: the system's kinds, read from the system on the first call of
   the process and kept; the platform's file, which tests replace. */
const machine_id_kinds* machine_id_kinds_of_system(void);

/* Windows: what the caller's job confines it to, its affinity limit, held
   in processor group 0; every processor where there is none. The
   platform's file, which tests replace. */
void machine_id_job_confinement(machine_id_cpu_set* confined);

/* Linux: the system's kinds, read on the calling thread into room, or the
   first read of the process that did not fail for a reason that may pass
   (no descriptor or memory left), kept; unknown where /sys/devices lies
   on a file system whose reads may wait on another process or machine
   (FUSE, a network file system). Safe from any thread, and in a fork's
   child whatever the parent's threads were doing. The platform's file,
   which tests replace. */
const machine_id_kinds* machine_id_kinds_of_system_in(machine_id_kinds* room);

/* Adds processor cpu (below 4,096) with that core type and cache to kinds;
   0, and kinds then unknown (count 0), past machine_id_kinds_most kinds. */
int machine_id_kinds_add(machine_id_kinds* kinds, uint32_t cpu, uint32_t core_type,
                         uint64_t cache_size);

/* The processors a helper is to run on, in chosen: the kind of confined's
   lowest processor (confined: what the system lets the caller use;
   processor 0 unless the caller is confined), within confined; that
   processor alone where the kinds are unknown, so that the helper reads
   the one kind's identifier either way. 0 where confined holds no
   processor. */
int machine_id_kinds_choose(const machine_id_kinds* kinds, const machine_id_cpu_set* confined,
                            machine_id_cpu_set* chosen);

/* A platform's part in binding a helper: read learns what the system
   confines the caller to (own is room for the caller's own binding, which
   a platform may keep there to give back; no rule reads it), bind binds
   the helper to chosen; each 0 where the system refuses. */
typedef struct machine_id_binder {
  int (*read)(void* context, machine_id_cpu_set* confined, machine_id_cpu_set* own);
  int (*bind)(void* context, const machine_id_cpu_set* chosen);
  void* context;
} machine_id_binder;

/* The binding rule of every platform. Every processor of one kind: the
   helper is left unbound and nothing is read, since any processor gives
   the one identifier. Else, the kinds known or not: bound to what
   machine_id_kinds_choose picks. 1 once bound or left unbound; 0 where
   the binding could not be read, chosen or made, and the start then fails
   (machine_id_not_started): no identifier of another kind is read. */
int machine_id_kinds_bind(const machine_id_kinds* kinds, const machine_id_binder* binder);

/* What a read of the kinds came to: known; unknown for good (no list of
   processors, no cpulist, a file that is there but is not a regular one or
   cannot be read); or unknown now, for a reason that may pass (no
   descriptor or memory left), to be read again. */
typedef enum machine_id_kinds_read {
  machine_id_kinds_known,
  machine_id_kinds_unknown,
  machine_id_kinds_again
} machine_id_kinds_read;

/* Linux: the kinds the kernel describes under devices (/sys/devices): the
   hybrid core types' cpu_core/cpus and cpu_atom/cpus, and each online
   processor's cache/index3 (its size only where not every online processor
   shares it), read without blocking from regular files alone, each file in
   one read; count 0 unless known. */
machine_id_kinds_read machine_id_kinds_read_sysfs(const char* devices, machine_id_kinds* kinds);

/* Windows: the kinds in size bytes of what GetLogicalProcessorInformationEx
   gives for RelationAll: each core's efficiency class and each level 3
   cache; 0 if it describes no processor. */
int machine_id_kinds_from_information(const void* information, size_t size,
                                      machine_id_kinds* kinds);

#endif
