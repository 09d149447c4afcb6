// SPDX-License-Identifier: MIT
#include "fingerprint.h"

#include <cstdint>
#include <cstdio>

#include "cpuid_query.h"

namespace {

constexpr std::uint32_t last_leaf = 5;

constexpr int as_signed(std::uint32_t value) noexcept {
  return static_cast<std::int32_t>(value);  // two's complement, as "%i" prints it
}

}  // namespace

void print_cpu_fingerprint() noexcept {
  // All six leaves, whatever leaf 0 reports as the highest: callers compare the whole text.
  for (std::uint32_t leaf = 0; leaf <= last_leaf; ++leaf) {
    // Leaf L is asked with sub-leaf L - 1; leaf 0 ignores it, so its wrap is harmless.
    cpuid_registers r = cpuid_query(leaf, leaf - 1);
    if (leaf == 1) {
      r.ebx = 0;  // APIC ID and logical count differ from core to core
    }
    std::fprintf(stdout, "%i%i%i%i", as_signed(r.eax), as_signed(r.ebx), as_signed(r.ecx),
                 as_signed(r.edx));
  }
}
