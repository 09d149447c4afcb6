/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_FORMULA_H
#define MACHINE_ID_FORMULA_H

/* The handshake's response to a challenge c under a key of four constants,
     ((c ^ first_mask) * multiplier ^ second_mask) + addend + c,
   written once for the helpers (C++) and the library (C99). Every constant is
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

/* The response to send as a decimal argument: the formula's low 32 bits read
   as a signed integer, which is the exact value for an agreed challenge and
   what cpu-fingerprint accepts for any other. */
MACHINE_ID_FORMULA_FUNCTION int32_t machine_id_formula_response(int32_t challenge,
                                                                uint32_t first_mask,
                                                                uint32_t multiplier,
                                                                uint32_t second_mask,
                                                                uint32_t addend) {
  const uint32_t low =
      machine_id_formula_wrapped(challenge, first_mask, multiplier, second_mask, addend);
  /* Two's complement reading without an implementation-defined conversion. */
  return low <= (uint32_t)INT32_MAX ? (int32_t)low : (int32_t)(low - 2147483648u) + INT32_MIN;
}

/* The key's band: the largest k of at most 30 for which every challenge c in
   [-2^k, 2^k) has an exact response in the signed 32-bit range, so that both
   forms agree on it; -1 when not even [-1, 0] does. This is the one rule the
   library applies at run time; configure's (cmake/key-band.cmake)
   is held to it by the tests, over the tests' table of keys.

   The bound: for c >= 0, c ^ first_mask is at most first_mask | (2^k - 1) = x;
   for c < 0 it is negative with a magnitude of at most x + 1. XOR with the
   second mask moves a value of either sign by at most that mask away from
   zero, and the addend then adds. Below 2^31 each, no step leaves 64 bits. */
MACHINE_ID_FORMULA_FUNCTION int machine_id_formula_band(uint32_t first_mask, uint32_t multiplier,
                                                        uint32_t second_mask, uint32_t addend) {
  int k = 30;
  for (; k >= 0; --k) {
    const int64_t low = ((int64_t)1 << k) - 1;
    const int64_t x = (int64_t)first_mask | low;
    const int64_t highest = x * (int64_t)multiplier + (int64_t)second_mask + (int64_t)addend + low;
    const int64_t deepest = (x + 1) * (int64_t)multiplier + (int64_t)second_mask + low + 1;
    if (highest <= INT32_MAX && deepest <= (int64_t)2147483648u + (int64_t)addend) break;
  }
  return k;
}

#undef MACHINE_ID_FORMULA_FUNCTION

#endif
