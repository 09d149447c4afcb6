// SPDX-License-Identifier: MIT
#include <cpuid.h>

#include "cpuid_query.h"

// The compiler's own macro keeps EBX safe where it is the PIC register (i386 PIE).
cpuid_registers cpuid_query(std::uint32_t leaf, std::uint32_t subleaf) noexcept {
  cpuid_registers r{};
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}
