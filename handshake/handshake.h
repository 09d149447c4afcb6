// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstdlib>

#include "machine_id_formula.h"

// The caller proves it knows the four constants by sending, with a challenge,
// the response that the formula of machine_id_formula.h gives for it.
struct handshake_constants {
  std::uint32_t first_mask;   // below 2^31
  std::uint32_t multiplier;   // 1 to 2^31 - 1
  std::uint32_t second_mask;  // below 2^31
  std::uint32_t addend;       // 1 to 2^31 - 1
};

#include "handshake_config.h"  // built_in_handshake: the constants this build was configured with

// Each tool evaluates the formula in its own width, named by the result type:
// std::int32_t wraps modulo 2^32; std::int64_t is the exact value.
template <typename Form>
constexpr Form expected_response(std::int32_t challenge,
                                 const handshake_constants& k = built_in_handshake) noexcept;

template <>
constexpr std::int32_t expected_response<std::int32_t>(std::int32_t challenge,
                                                       const handshake_constants& k) noexcept {
  return static_cast<std::int32_t>(
      machine_id_formula_wrapped(challenge, k.first_mask, k.multiplier, k.second_mask, k.addend));
}

template <>
constexpr std::int64_t expected_response<std::int64_t>(std::int32_t challenge,
                                                       const handshake_constants& k) noexcept {
  return machine_id_formula_exact(challenge, k.first_mask, k.multiplier, k.second_mask, k.addend);
}

// True when argv holds exactly a challenge and its expected response; reads nothing else.
template <typename Form>
bool verify_handshake(int argc, char* const* argv,
                      const handshake_constants& k = built_in_handshake) noexcept {
  static_assert(sizeof(int) == sizeof(std::int32_t), "atoi must yield a 32-bit value");
  if (argc != 3) {
    return false;
  }
  const std::int32_t challenge = std::atoi(argv[1]);
  const std::int32_t response = std::atoi(argv[2]);
  return Form{response} == expected_response<Form>(challenge, k);
}
