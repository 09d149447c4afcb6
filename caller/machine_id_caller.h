/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_CALLER_H
#define MACHINE_ID_CALLER_H

/* The calling program's half of the handshake with cpu-fingerprint and
   platform-uuid: the response to send with a challenge, computed with the
   key the helpers were built with (machine_id_key.h). C99 or C++. */

#include <stdint.h>

#include "machine_id_formula.h"
#include "machine_id_key.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The exact value of the formula for a challenge, under this build's key. */
static inline int64_t machine_id_exact_response(int32_t challenge) {
  return machine_id_formula_exact(challenge, MACHINE_ID_FIRST_MASK, MACHINE_ID_MULTIPLIER,
                                  MACHINE_ID_SECOND_MASK, MACHINE_ID_ADDEND);
}

/* Non-zero when both helpers accept the same response for this challenge,
   that is when the exact value fits a signed 32-bit integer. Use only such
   challenges: for the others platform-uuid accepts no response at all. */
static inline int machine_id_challenge_agreed(int32_t challenge) {
  const int64_t exact = machine_id_exact_response(challenge);
  return exact >= INT32_MIN && exact <= INT32_MAX;
}

/* The response to send as a decimal argument: the exact value for an agreed
   challenge; for any other, the low 32 bits that cpu-fingerprint accepts. */
static inline int32_t machine_id_response(int32_t challenge) {
  const uint32_t low = (uint32_t)(uint64_t)machine_id_exact_response(challenge);
  /* Two's complement reading without an implementation-defined conversion. */
  return low <= (uint32_t)INT32_MAX ? (int32_t)low : (int32_t)(low - 2147483648u) + INT32_MIN;
}

#ifdef __cplusplus
}
#endif

#endif
