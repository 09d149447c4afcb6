/* SPDX-License-Identifier: MIT
   The Mach-O runner on arm64: the slice it runs. macOS starts an arm64
   program only through LC_MAIN, so an LC_UNIXTHREAD is refused here too. */

#include "runner_arch.h"

const uint32_t macho_cpu_type = 0x0100000c; /* CPU_TYPE_ARM64 */
const char macho_arch_name[] = "arm64";

uint64_t macho_thread_entry(const uint8_t* command, uint32_t size, const char** why) {
  (void)command;
  (void)size;
  *why = "LC_UNIXTHREAD, through which macOS starts no arm64 program";
  return 0;
}

/* Never called: macho_thread_entry accepts no arm64 thread. */
_Noreturn void macho_start_thread(const void* entry, void* sp) {
  (void)entry;
  (void)sp;
  __builtin_trap();
}
