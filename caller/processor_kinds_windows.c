/* SPDX-License-Identifier: MIT
   Windows: processor kinds from GetLogicalProcessorInformationEx, read once
   per process: a core's efficiency class (Windows 10; 0 before, where every
   core is of one kind) and the size of its level 3 cache; and what the
   caller's job confines it to. */

#define WIN32_LEAN_AND_MEAN
#include <stddef.h>
#include <string.h>
#include <windows.h>

#include "processor_kinds.h"

/* An entry's Relationship and Size, which come before anything else. */
enum { entry_head = offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Processor) };

/* The entry at at in information, or NULL past the end or where it does
   not fit. */
static const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX* entry_at(const BYTE* information, size_t size,
                                                               size_t at) {
  if (at >= size || size - at < entry_head) return NULL;
  const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX* entry =
      (const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*)(information + at);
  return entry->Size >= entry_head && entry->Size <= size - at ? entry : NULL;
}

/* The group masks that follow count's WORD in an entry, as many as the
   entry holds. */
static WORD masks_in(const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX* entry, const void* masks,
                     WORD count) {
  const size_t at = (size_t)((const BYTE*)masks - (const BYTE*)entry);
  if (entry->Size < at) return 0;
  const size_t room = (entry->Size - at) / sizeof(GROUP_AFFINITY);
  return count < room ? count : (WORD)room;
}

static int holds(const GROUP_AFFINITY* mask, uint32_t cpu) {
  return mask->Group == cpu / 64u && cpu % 64u < 8u * sizeof mask->Mask &&
         ((uint64_t)mask->Mask >> (cpu % 64u)) & 1u;
}

/* The size of cpu's level 3 cache; 0 if it has none. A cache's GroupCount
   (Windows 11) is the WORD after 18 reserved bytes, 0 before, when the one
   GroupMask follows the reserved bytes. */
static uint64_t level3_of(const BYTE* information, size_t size, uint32_t cpu) {
  const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX* entry;
  for (size_t at = 0; (entry = entry_at(information, size, at)) != NULL; at += entry->Size) {
    if (entry->Relationship != RelationCache ||
        entry->Size < entry_head + sizeof(CACHE_RELATIONSHIP) || entry->Cache.Level != 3) {
      continue;
    }
    WORD count = 0;
    memcpy(&count, entry->Cache.Reserved + 18, sizeof count);
    const GROUP_AFFINITY* masks = &entry->Cache.GroupMask;
    count = masks_in(entry, masks, count == 0 ? 1 : count);
    for (WORD m = 0; m < count; ++m) {
      if (holds(&masks[m], cpu)) return entry->Cache.CacheSize;
    }
  }
  return 0;
}

int machine_id_kinds_from_information(const void* information, size_t size,
                                      machine_id_kinds* kinds) {
  kinds->count = 0;
  const BYTE* bytes = (const BYTE*)information;
  const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX* entry;
  for (size_t at = 0; (entry = entry_at(bytes, size, at)) != NULL; at += entry->Size) {
    if (entry->Relationship != RelationProcessorCore ||
        entry->Size < entry_head + offsetof(PROCESSOR_RELATIONSHIP, GroupMask)) {
      continue;
    }
    /* EfficiencyClass, the byte after Flags, which older headers reserve. */
    const uint32_t efficiency = ((const BYTE*)&entry->Processor)[1];
    const WORD count = masks_in(entry, entry->Processor.GroupMask, entry->Processor.GroupCount);
    for (WORD m = 0; m < count; ++m) {
      const GROUP_AFFINITY* mask = &entry->Processor.GroupMask[m];
      for (uint32_t bit = 0; bit < 8u * sizeof mask->Mask; ++bit) {
        if (!(((uint64_t)mask->Mask >> bit) & 1u) || mask->Group >= machine_id_cpu_words) continue;
        const uint32_t cpu = 64u * mask->Group + bit;
        if (!machine_id_kinds_add(kinds, cpu, efficiency, level3_of(bytes, size, cpu))) return 1;
      }
    }
  }
  return kinds->count > 0;
}

static machine_id_kinds system_kinds;
/* Room for the description of some 300 cores and their caches. */
static union {
  BYTE bytes[65536];
  SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX align;
} system_information;

static BOOL CALLBACK read_system_kinds(PINIT_ONCE once, PVOID parameter, PVOID* context) {
  (void)once;
  (void)parameter;
  (void)context;
  DWORD size = sizeof system_information.bytes;
  if (!GetLogicalProcessorInformationEx(RelationAll, &system_information.align, &size) ||
      !machine_id_kinds_from_information(system_information.bytes, size, &system_kinds)) {
    system_kinds.count = 0;
  }
  return TRUE;
}

const machine_id_kinds* machine_id_kinds_of_system(void) {
  static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
  (void)InitOnceExecuteOnce(&once, read_system_kinds, NULL, NULL);
  return &system_kinds;
}

void machine_id_job_confinement(machine_id_cpu_set* confined) {
  memset(confined->bits, 0xff, sizeof confined->bits);
  JOBOBJECT_BASIC_LIMIT_INFORMATION job;
  if (QueryInformationJobObject(NULL, JobObjectBasicLimitInformation, &job, sizeof job, NULL) &&
      (job.LimitFlags & JOB_OBJECT_LIMIT_AFFINITY) != 0 && job.Affinity != 0) {
    memset(confined->bits, 0, sizeof confined->bits);
    confined->bits[0] = job.Affinity;
  }
}
