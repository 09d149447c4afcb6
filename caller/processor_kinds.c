/* SPDX-License-Identifier: MIT */

#include "processor_kinds.h"

#include <string.h>

static int has(const machine_id_cpu_set* set, uint32_t cpu) {
  return (set->bits[cpu / 64u] >> (cpu % 64u)) & 1u;
}

/* The lowest processor in set; 0 if none. */
static int lowest_of(const machine_id_cpu_set* set, uint32_t* cpu) {
  for (uint32_t word = 0; word < machine_id_cpu_words; ++word) {
    const uint64_t bits = set->bits[word];
    if (bits == 0) continue;
    uint32_t bit = 0;
    while (((bits >> bit) & 1u) == 0) ++bit;
    *cpu = 64u * word + bit;
    return 1;
  }
  return 0;
}

int machine_id_kinds_add(machine_id_kinds* kinds, uint32_t cpu, uint32_t core_type,
                         uint64_t cache_size) {
  if (cpu >= 64u * machine_id_cpu_words) return 1; /* beyond what a mask holds */
  uint32_t k = 0;
  while (k < kinds->count &&
         (kinds->core_type[k] != core_type || kinds->cache_size[k] != cache_size)) {
    ++k;
  }
  if (k == machine_id_kinds_most) {
    kinds->count = 0;
    return 0;
  }
  if (k == kinds->count) {
    kinds->core_type[k] = core_type;
    kinds->cache_size[k] = cache_size;
    memset(&kinds->cpus[k], 0, sizeof kinds->cpus[k]);
    ++kinds->count;
  }
  kinds->cpus[k].bits[cpu / 64u] |= (uint64_t)1 << (cpu % 64u);
  return 1;
}

/* chosen: the kind of cpu, a processor of confined, within confined; cpu
   alone where no kind holds it (the kinds unknown). */
static void kind_within(const machine_id_kinds* kinds, uint32_t cpu,
                        const machine_id_cpu_set* confined, machine_id_cpu_set* chosen) {
  memset(chosen, 0, sizeof *chosen);
  for (uint32_t k = 0; k < kinds->count; ++k) {
    if (!has(&kinds->cpus[k], cpu)) continue;
    for (uint32_t word = 0; word < machine_id_cpu_words; ++word) {
      chosen->bits[word] = kinds->cpus[k].bits[word] & confined->bits[word];
    }
    return;
  }
  chosen->bits[cpu / 64u] = (uint64_t)1 << (cpu % 64u);
}

int machine_id_kinds_choose(const machine_id_kinds* kinds, const machine_id_cpu_set* confined,
                            machine_id_cpu_set* chosen) {
  uint32_t lowest = 0;
  if (!lowest_of(confined, &lowest)) return 0;
  kind_within(kinds, lowest, confined, chosen);
  return 1;
}

int machine_id_kinds_bind(const machine_id_kinds* kinds, const machine_id_binder* binder) {
  if (kinds->count == 1) return 1; /* one kind: any processor gives the one identifier */
  machine_id_cpu_set confined, own, chosen;
  return binder->read(binder->context, &confined, &own) &&
         machine_id_kinds_choose(kinds, &confined, &chosen) &&
         binder->bind(binder->context, &chosen);
}
