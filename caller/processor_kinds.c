/* SPDX-License-Identifier: MIT */

#include "processor_kinds.h"

#include <string.h>

static int has(const machine_id_cpu_set* set, uint32_t cpu) {
  return (set->bits[cpu / 64u] >> (cpu % 64u)) & 1u;
}

/* The lowest processor in a and b (b NULL: in a); 0 if none. */
static int lowest_of(const machine_id_cpu_set* a, const machine_id_cpu_set* b, uint32_t* cpu) {
  for (uint32_t word = 0; word < machine_id_cpu_words; ++word) {
    const uint64_t bits = a->bits[word] & (b != NULL ? b->bits[word] : ~(uint64_t)0);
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

/* chosen: the kind of cpu within confined; cpu alone where kinds are unknown. */
static int kind_within(const machine_id_kinds* kinds, uint32_t cpu,
                       const machine_id_cpu_set* confined, machine_id_cpu_set* chosen) {
  memset(chosen, 0, sizeof *chosen);
  for (uint32_t k = 0; k < kinds->count; ++k) {
    if (!has(&kinds->cpus[k], cpu)) continue;
    uint64_t any = 0;
    for (uint32_t word = 0; word < machine_id_cpu_words; ++word) {
      chosen->bits[word] = kinds->cpus[k].bits[word] & confined->bits[word];
      any |= chosen->bits[word];
    }
    return any != 0;
  }
  if (!has(confined, cpu)) return 0;
  chosen->bits[cpu / 64u] = (uint64_t)1 << (cpu % 64u);
  return 1;
}

int machine_id_kinds_choose(const machine_id_kinds* kinds, const machine_id_cpu_set* confined,
                            const machine_id_cpu_set* own, machine_id_cpu_set* chosen) {
  if (kind_within(kinds, 0, confined, chosen)) return 1;
  uint32_t lowest = 0;
  /* Known kinds: the confinement's lowest, so that the caller's own binding,
     a wish, does not choose the identifier. Unknown: the first processor
     the caller may use, as a helper has always been bound. */
  if (kinds->count > 0) {
    if (!lowest_of(confined, NULL, &lowest)) return 0;
  } else if (!lowest_of(own, confined, &lowest) && !lowest_of(confined, NULL, &lowest)) {
    return 0;
  }
  return kind_within(kinds, lowest, confined, chosen);
}

int machine_id_kinds_bind(const machine_id_kinds* kinds, const machine_id_binder* binder) {
  if (kinds->count == 1) return 1; /* one kind: any processor gives the one identifier */
  machine_id_cpu_set confined, own, chosen;
  return binder->read(binder->context, &confined, &own) &&
         machine_id_kinds_choose(kinds, &confined, &own, &chosen) &&
         binder->bind(binder->context, &chosen);
}
