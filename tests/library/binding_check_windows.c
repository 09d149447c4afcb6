/* SPDX-License-Identifier: MIT
   The Windows binding of a helper (caller/helper_process_windows.c), with
   the system's kinds and the job's confinement replaced by the test's own,
   as a self-checking program: two kinds, processor 0 alone and processors
   1 to 31. Unconfined, the helper (the probe, argv[1]) runs on processor
   0; confined to processors 1 and 2, outside processor 0's kind, on both,
   the lowest allowed processor's kind; confined to one the machine lacks,
   which the system will not bind to, the call fails. */

#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "machine_id_caller.h"
#include "processor_kinds.h"
#include "self_check.h"

static machine_id_kinds fake_kinds;
static machine_id_cpu_set fake_confinement;

const machine_id_kinds* machine_id_kinds_of_system(void) { return &fake_kinds; }

void machine_id_job_confinement(machine_id_cpu_set* confined) { *confined = fake_confinement; }

static const struct {
  const char* what;
  uint32_t first, last; /* the confinement; first 0 and last 4095: none */
  machine_id_status status;
  const char* processors; /* what the probe reports */
} cases[] = {
    {"unconfined: processor 0's kind", 0, 4095, machine_id_read, " | cpus 0 |"},
    {"confined to 1 and 2: the lowest's kind", 1, 2, machine_id_read, " | cpus 1 2 |"},
    {"confined to a processor the machine lacks: not started", 4000, 4000, machine_id_not_started,
     ""},
};

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    fputs("usage: binding-check PROBE\n", stderr);
    return 2;
  }
  DWORD_PTR own = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &own, &system) || (system & 7u) != 7u) {
    printf("SKIP: needs processors 0 to 2\n");
    return 0;
  }
  machine_id_kinds_add(&fake_kinds, 0, 1, 0);
  for (uint32_t cpu = 1; cpu < 32; ++cpu) machine_id_kinds_add(&fake_kinds, cpu, 2, 0);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    memset(&fake_confinement, 0, sizeof fake_confinement);
    for (uint32_t cpu = cases[i].first; cpu <= cases[i].last; ++cpu) {
      fake_confinement.bits[cpu / 64u] |= (uint64_t)1 << (cpu % 64u);
    }
    char out[4096] = "";
    const machine_id_status status = machine_id_query_w(argv[1], out, sizeof out, 10000);
    check(status == cases[i].status && strstr(out, cases[i].processors) != NULL, cases[i].what,
          out);
  }
  printf("%d failed\n", checks_failed());
  return checks_failed() == 0 ? 0 : 1;
}
