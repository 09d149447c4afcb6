// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "cpuid_query.h"

struct cpuid_call {
  std::uint32_t leaf;
  std::uint32_t subleaf;
};

// The processor the next cpuid_query calls talk to, and what they asked of it.
struct fake_cpu {
  std::function<cpuid_registers(std::uint32_t leaf, std::uint32_t subleaf)> answer;
  std::vector<cpuid_call> calls;
};

// Installs cpu as the processor until the returned guard is destroyed.
class fake_cpu_scope {
 public:
  explicit fake_cpu_scope(fake_cpu& cpu);
  ~fake_cpu_scope();
  fake_cpu_scope(const fake_cpu_scope&) = delete;
  fake_cpu_scope& operator=(const fake_cpu_scope&) = delete;
};
