/* SPDX-License-Identifier: MIT
   The Mach-O runner on x86-64: the slice it runs, the entry an LC_UNIXTHREAD
   names (what macOS before 10.8 starts), and the jump there. */

#include <string.h>

#include "runner_arch.h"

const uint32_t macho_cpu_type = 0x01000007; /* CPU_TYPE_X86_64 */
const char macho_arch_name[] = "x86-64";

enum {
  x86_thread_state64 = 4,
  state_registers = 21, /* rax ... gs, 64 bits each */
  rip = 16,
};

uint64_t macho_thread_entry(const uint8_t* command, uint32_t size, const char** why) {
  uint32_t flavor, count;
  memcpy(&flavor, command + 8, 4);
  memcpy(&count, command + 12, 4);
  if (size < 16 + 8 * state_registers || flavor != x86_thread_state64 ||
      count != 2 * state_registers) {
    *why = "LC_UNIXTHREAD without an x86-64 thread state";
    return 0;
  }
  uint64_t entry;
  memcpy(&entry, command + 16 + 8 * rip, 8);
  return entry;
}

_Noreturn void macho_start_thread(const void* entry, void* sp) {
  __asm__ volatile("movq %0, %%rsp\n\txorl %%ebp, %%ebp\n\tjmpq *%1"
                   :
                   : "r"(sp), "r"(entry)
                   : "memory");
  __builtin_unreachable();
}
