// SPDX-License-Identifier: MIT
#include "fake_cpuid.h"

#include <gtest/gtest.h>

namespace {
fake_cpu* current = nullptr;
}

fake_cpu_scope::fake_cpu_scope(fake_cpu& cpu) { current = &cpu; }
fake_cpu_scope::~fake_cpu_scope() { current = nullptr; }

cpuid_registers cpuid_query(std::uint32_t leaf, std::uint32_t subleaf) noexcept {
  if (current == nullptr) {
    ADD_FAILURE() << "cpuid_query called with no fake processor installed";
    return {};
  }
  current->calls.push_back({leaf, subleaf});
  return current->answer(leaf, subleaf);
}
