// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "handshake.h"

// The formula evaluated in 128 bits, where no step can overflow for any
// constants below 2^32: the exact value both forms are judged against.
inline __int128 exact_response(std::int32_t challenge, const handshake_constants& k) {
  const __int128 c = challenge;
  const __int128 mixed = ((c ^ k.first_mask) * k.multiplier) ^ k.second_mask;
  return mixed + k.addend + c;
}

inline std::int32_t low_32_bits(__int128 value) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<unsigned __int128>(value)));
}

inline bool fits_int32(__int128 value) { return value >= INT32_MIN && value <= INT32_MAX; }
