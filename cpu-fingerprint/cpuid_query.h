// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

struct cpuid_registers {
  std::uint32_t eax;
  std::uint32_t ebx;
  std::uint32_t ecx;
  std::uint32_t edx;
};

// Executes cpuid with EAX = leaf and ECX = subleaf and returns all four outputs.
cpuid_registers cpuid_query(std::uint32_t leaf, std::uint32_t subleaf) noexcept;
