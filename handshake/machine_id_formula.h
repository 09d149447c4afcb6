/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_FORMULA_H
#define MACHINE_ID_FORMULA_H

/* The handshake's response to a challenge c under a key of four constants,
     ((c ^ first_mask) * multiplier ^ second_mask) + addend + c,
   written once for the helpers (C++) and the caller (C99). Every constant is
   below 2^31. */

#include <stdint.h>

/* Compile-time in C++, where the helpers' tests evaluate it so. */
#ifdef __cplusplus
#define MACHINE_ID_FORMULA_FUNCTION constexpr inline
#else
#define MACHINE_ID_FORMULA_FUNCTION static inline
#endif

/* The formula's exact value: with every constant below 2^31 no step leaves
   the 64-bit range. */
MACHINE_ID_FORMULA_FUNCTION int64_t machine_id_formula_exact(int32_t challenge, uint32_t first_mask,
                                                             uint32_t multiplier,
                                                             uint32_t second_mask,
                                                             uint32_t addend) {
  const int64_t c = challenge;
  const int64_t mixed = ((c ^ (int64_t)first_mask) * (int64_t)multiplier) ^ (int64_t)second_mask;
  return mixed + (int64_t)addend + c;
}

/* The formula modulo 2^32, in unsigned arithmetic where wrap-around is
   defined: the exact value's low 32 bits. */
MACHINE_ID_FORMULA_FUNCTION uint32_t machine_id_formula_wrapped(int32_t challenge,
                                                                uint32_t first_mask,
                                                                uint32_t multiplier,
                                                                uint32_t second_mask,
                                                                uint32_t addend) {
  const uint32_t c = (uint32_t)challenge;
  const uint32_t mixed = ((c ^ first_mask) * multiplier) ^ second_mask;
  return mixed + addend + c;
}

#undef MACHINE_ID_FORMULA_FUNCTION

#endif
