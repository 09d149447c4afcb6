/* SPDX-License-Identifier: MIT
   The processors a helper is bound to on Windows (caller/processor_kinds.c
   and processor_kinds_windows.c), over the processor information lists
   GetLogicalProcessorInformationEx gives for each fixture topology: as
   Windows 10 fills them (each core's efficiency class), as Windows 7 does
   (every class 0) and with Windows 11's cache GroupCount; and what the
   binding rule makes of what the system refuses. A self-checking
   program; prints each failed check and exits 1 if any failed. */

#define WIN32_LEAN_AND_MEAN
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "processor_kinds.h"
#include "processor_topologies.h"

static int failures = 0;

typedef enum layout { windows_10, windows_7, windows_11 } layout;
static const char* const layout_names[] = {"Windows 10", "Windows 7", "Windows 11"};

static union {
  BYTE bytes[16384];
  SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX align;
} list;
static size_t filled;

static SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX* next_entry(
    LOGICAL_PROCESSOR_RELATIONSHIP relation) {
  SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX* entry =
      (SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*)(list.bytes + filled);
  memset(entry, 0, sizeof *entry);
  entry->Relationship = relation;
  entry->Size = sizeof *entry;
  filled += sizeof *entry;
  return entry;
}

static void add_cache(BYTE level, DWORD bytes, KAFFINITY mask, layout how) {
  SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX* entry = next_entry(RelationCache);
  entry->Cache.Level = level;
  entry->Cache.CacheSize = bytes;
  entry->Cache.Type = CacheUnified;
  entry->Cache.GroupMask.Mask = mask;
  if (how == windows_11) entry->Cache.Reserved[18] = 1; /* GroupCount */
}

static KAFFINITY range_mask(unsigned first, unsigned count) {
  KAFFINITY mask = 0;
  for (unsigned cpu = first; cpu < first + count; ++cpu) mask |= (KAFFINITY)1 << cpu;
  return mask;
}

/* The list for t: per core its processors and efficiency class (the byte
   after Flags: 1 for a performance core), its L1 and L2, then the L3s and
   the package. */
static void describe(const topology* t, layout how) {
  filled = 0;
  KAFFINITY level3[2] = {0, 0}, all = 0;
  for (unsigned c = 0; c < t->core_count; ++c) {
    const topology_core* core = &t->cores[c];
    const KAFFINITY mask = range_mask(core->first, core->threads);
    SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX* entry = next_entry(RelationProcessorCore);
    entry->Processor.Flags = core->threads > 1 ? LTP_PC_SMT : 0;
    ((BYTE*)&entry->Processor)[1] = how != windows_7 && core->type == 1 ? 1 : 0;
    entry->Processor.GroupCount = 1;
    entry->Processor.GroupMask[0].Mask = mask;
    add_cache(1, 48 * 1024, mask, how);
    add_cache(2, 2048 * 1024, mask, how);
    if (core->cache >= 0) level3[core->cache] |= mask;
    all |= mask;
  }
  for (int k = 0; k < 2; ++k) {
    if (level3[k] != 0) add_cache(3, t->cache_kb[k] * 1024u, level3[k], how);
  }
  next_entry(RelationProcessorPackage)->Processor.GroupMask[0].Mask = all;
}

static void parse(const char* text, machine_id_cpu_set* set) {
  memset(set, 0, sizeof *set);
  for (const char* at = text; *at != '\0';) {
    char* end;
    const unsigned long first = strtoul(at, &end, 10);
    const unsigned long last = *end == '-' ? strtoul(end + 1, &end, 10) : first;
    for (unsigned long cpu = first; cpu <= last; ++cpu)
      set->bits[cpu / 64] |= (uint64_t)1 << (cpu % 64);
    at = *end == ',' ? end + 1 : end;
  }
}

static void list_of(const machine_id_cpu_set* set, char* text, size_t room) {
  size_t at = 0;
  text[0] = '\0';
  for (unsigned cpu = 0; cpu < 64u * machine_id_cpu_words; ++cpu) {
    if (!((set->bits[cpu / 64] >> (cpu % 64)) & 1u)) continue;
    unsigned last = cpu;
    while (last + 1 < 64u * machine_id_cpu_words &&
           ((set->bits[(last + 1) / 64] >> ((last + 1) % 64)) & 1u))
      ++last;
    const int n = last > cpu ? snprintf(text + at, room - at, "%s%u-%u", at ? "," : "", cpu, last)
                             : snprintf(text + at, room - at, "%s%u", at ? "," : "", cpu);
    if (n < 0 || (size_t)n >= room - at) return;
    at += (size_t)n;
    cpu = last;
  }
}

/* A platform's part in the binding, as a check sets it: what it reads,
   what it refuses, and what it was asked. */
typedef struct fake_binder {
  machine_id_cpu_set confined, own;
  int refuses_read, refuses_bind, reads;
  char bound[256]; /* the processors bound to; "" while none */
} fake_binder;

static int fake_read(void* context, machine_id_cpu_set* confined, machine_id_cpu_set* own) {
  fake_binder* self = context;
  ++self->reads;
  *confined = self->confined;
  *own = self->own;
  return !self->refuses_read;
}

static int fake_bind(void* context, const machine_id_cpu_set* chosen) {
  fake_binder* self = context;
  if (self->refuses_bind) return 0;
  list_of(chosen, self->bound, sizeof self->bound);
  return 1;
}

/* machine_id_kinds_bind's answer, with platform as the platform's part. */
static int bind_with(const machine_id_kinds* kinds, fake_binder* platform) {
  const machine_id_binder binder = {fake_read, fake_bind, platform};
  platform->reads = 0;
  platform->bound[0] = '\0';
  return machine_id_kinds_bind(kinds, &binder);
}

/* The helper's binding into text: "" where it is left unbound, "(fails)"
   where the start fails. */
static void bound_text(const machine_id_kinds* kinds, const char* confined, const char* own,
                       char* text, size_t room) {
  fake_binder platform;
  memset(&platform, 0, sizeof platform);
  parse(confined, &platform.confined);
  parse(own, &platform.own);
  snprintf(text, room, "%s", bind_with(kinds, &platform) ? platform.bound : "(fails)");
}

/* What the helper is bound to for c, "" for none. */
static void chosen_for(const binding_case* c, layout how, char* text, size_t room) {
  machine_id_kinds kinds;
  describe(&topologies[c->topology], how);
  if (!machine_id_kinds_from_information(list.bytes, filled, &kinds)) {
    snprintf(text, room, "(no processor described)");
  } else {
    bound_text(&kinds, c->confined, c->own, text, room);
  }
}

static void add_core(unsigned first, unsigned count, BYTE efficiency, WORD group) {
  SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX* entry = next_entry(RelationProcessorCore);
  ((BYTE*)&entry->Processor)[1] = efficiency;
  entry->Processor.GroupCount = 1;
  entry->Processor.GroupMask[0].Mask = range_mask(first, count);
  entry->Processor.GroupMask[0].Group = group;
}

/* What the helper is bound to over the list as it stands, "" for none. */
static void chosen_in_list(const char* confined_list, char* text, size_t room) {
  machine_id_kinds kinds;
  text[0] = '\0';
  if (machine_id_kinds_from_information(list.bytes, filled, &kinds)) {
    bound_text(&kinds, confined_list, confined_list, text, room);
  }
}

static void expect_chosen(const char* what, const char* confined, const char* expected) {
  char got[256];
  chosen_in_list(confined, got, sizeof got);
  if (strcmp(got, expected) == 0) return;
  ++failures;
  fprintf(stderr, "FAILED: %s, confined to %s: [%s], expected [%s]\n", what, confined, got,
          expected);
}

/* Lists no fixture topology gives: one that ends in a core entry, a core
   entry that claims more group masks than it holds, and a second processor
   group with a level 3 cache of its own. */
static void check_list_ends_and_groups(void) {
  filled = 0;
  add_core(0, 2, 1, 0);
  add_core(2, 1, 0, 0);
  expect_chosen("a list ending in a core entry", "0-2", "0-1");

  /* The masks past the one the entry holds are not read: an entry sized
     for one, last in the list, with bytes after it that would name
     processor 3. */
  filled = 0;
  add_core(0, 2, 1, 0);
  SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX* liar =
      (SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*)(list.bytes + filled);
  add_core(2, 1, 0, 0);
  liar->Processor.GroupCount = 2;
  liar->Size = (DWORD)((const BYTE*)&liar->Processor.GroupMask[1] - (const BYTE*)liar);
  filled -= sizeof list.align - liar->Size;
  GROUP_AFFINITY beyond;
  memset(&beyond, 0, sizeof beyond);
  beyond.Mask = range_mask(3, 1);
  memcpy(list.bytes + filled, &beyond, sizeof beyond);
  expect_chosen("a core claiming more group masks than it holds", "2-3", "2");

  /* Group 1's processors 64-65 have the level 3 cache of group 1, not the
     one whose group 0 mask has the same bits. */
  filled = 0;
  add_core(0, 2, 1, 0);
  add_core(0, 2, 1, 1);
  add_cache(3, 16u << 20, range_mask(0, 2), windows_10);
  SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX* second = next_entry(RelationCache);
  second->Cache.Level = 3;
  second->Cache.CacheSize = 32u << 20;
  second->Cache.GroupMask.Mask = range_mask(0, 2);
  second->Cache.GroupMask.Group = 1;
  expect_chosen("a second processor group with its own level 3 cache", "0-1,64-65", "0-1");
}

/* What the system refuses, one row a case: of one kind nothing is read or
   bound, and no refusal matters; of several kinds, or none described (as
   where GetLogicalProcessorInformationEx fails), a binding that cannot be
   read, chosen or made fails the start rather than leave the helper
   unbound. */
static void check_refusals(void) {
  static const struct {
    const char* what;
    int topology; /* -1: no processor described */
    const char* confined;
    int refuses_read, refuses_bind, expected, reads;
  } cases[] = {
      {"one kind, reading refused", 0, "0-7", 1, 0, 1, 0},
      {"one kind, binding refused", 0, "0-7", 0, 1, 1, 0},
      {"two kinds, reading refused", 1, "0-19", 1, 0, 0, 1},
      {"two kinds, binding refused", 1, "0-19", 0, 1, 0, 1},
      {"two kinds, nothing to choose", 1, "", 0, 0, 0, 1},
      {"unknown kinds, reading refused", -1, "0-7", 1, 0, 0, 1},
      {"unknown kinds, binding refused", -1, "0-7", 0, 1, 0, 1},
      {"unknown kinds, nothing to choose", -1, "", 0, 0, 0, 1},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    machine_id_kinds kinds;
    memset(&kinds, 0, sizeof kinds);
    if (cases[i].topology >= 0) {
      describe(&topologies[cases[i].topology], windows_10);
      (void)machine_id_kinds_from_information(list.bytes, filled, &kinds);
    }
    fake_binder platform;
    memset(&platform, 0, sizeof platform);
    parse(cases[i].confined, &platform.confined);
    platform.own = platform.confined;
    platform.refuses_read = cases[i].refuses_read;
    platform.refuses_bind = cases[i].refuses_bind;
    const int answer = bind_with(&kinds, &platform);
    if (answer == cases[i].expected && platform.reads == cases[i].reads &&
        platform.bound[0] == '\0') {
      continue;
    }
    ++failures;
    fprintf(stderr, "FAILED: %s: [%d, %d reads, bound to %s], expected [%d, %d reads, unbound]\n",
            cases[i].what, answer, platform.reads, platform.bound, cases[i].expected,
            cases[i].reads);
  }
}

int main(void) {
  for (int how = windows_10; how <= windows_11; ++how) {
    for (unsigned i = 0; i < binding_case_count; ++i) {
      const binding_case* c = &binding_cases[i];
      const char* expected = how == windows_7 ? c->by_cache_alone : c->expected;
      char got[256];
      chosen_for(c, (layout)how, got, sizeof got);
      if (strcmp(got, expected) == 0) continue;
      ++failures;
      fprintf(stderr, "FAILED: %s as %s, confined to %s, own %s: [%s], expected [%s]\n",
              topologies[c->topology].name, layout_names[how], c->confined, c->own, got, expected);
    }
  }
  /* A list cut short inside an entry describes what came before it alone. */
  machine_id_kinds kinds;
  describe(&topologies[1], windows_10);
  const int cut = machine_id_kinds_from_information(list.bytes, sizeof list.align + 8, &kinds);
  if (!cut || kinds.count != 1) {
    ++failures;
    fprintf(stderr, "FAILED: a list cut short: [%d, %u kinds]\n", cut, (unsigned)kinds.count);
  }
  check_list_ends_and_groups();
  check_refusals();
  printf("%d failed\n", failures);
  return failures != 0;
}
