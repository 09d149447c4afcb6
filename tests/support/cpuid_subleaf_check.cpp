// SPDX-License-Identifier: MIT
// The real cpuid_query must pass its sub-leaf in ECX. Leaf 0xB (topology)
// echoes the sub-leaf in ECX bits 7-0, and on Intel leaf 4 describes another
// cache for each sub-leaf: each leaf that answers sub-leaves 0 and 1
// differently, as the instruction itself shows, must give cpuid_query's
// caller those same two answers.
// Exit 0: honoured; 1: not; 77: this processor shows no sub-leaf dependence.

#include <cpuid.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "cpuid_query.h"

namespace {

constexpr int skipped = 77;

cpuid_registers instruction(std::uint32_t leaf, std::uint32_t subleaf) {
  cpuid_registers r{};
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

bool same(const cpuid_registers& a, const cpuid_registers& b) {
  return a.eax == b.eax && a.ebx == b.ebx && a.ecx == b.ecx && a.edx == b.edx;
}

}  // namespace

int main() {
  const std::uint32_t highest = instruction(0, 0).eax;
  int checked = 0;
  bool honoured = true;
  for (const std::uint32_t leaf : {0xbu, 4u}) {
    if (highest < leaf || same(instruction(leaf, 0), instruction(leaf, 1))) {
      continue;
    }
    ++checked;
    for (const std::uint32_t subleaf : {0u, 1u}) {
      const cpuid_registers got = cpuid_query(leaf, subleaf), want = instruction(leaf, subleaf);
      bool ok = same(got, want);
      if (leaf == 0xb && want.ebx != 0) {
        ok = ok && (got.ecx & 0xff) == subleaf;
      }
      std::printf("leaf %#x sub-leaf %u: ecx %#x, expected %#x: %s\n", leaf, subleaf, got.ecx,
                  want.ecx, ok ? "ok" : "WRONG");
      honoured = honoured && ok;
    }
  }
  if (checked == 0) {
    std::printf("this processor answers every leaf alike for sub-leaves 0 and 1\n");
    return skipped;
  }
  return honoured ? 0 : 1;
}
