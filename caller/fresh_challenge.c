/* SPDX-License-Identifier: MIT
   A key given at run time: whether the library takes it, its band, a fresh
   challenge uniform over that band and the response to send with it. The
   band is computed from the key on each call (machine_id_formula_band), so
   the draw takes only the few random bytes of one value in it. */

#include "machine_id_formula.h"
#include "machine_id_query.h"
#include "random_source.h"

/* The narrowest band taken, [-2^12, 2^12): configure refuses a key below it
   too (cmake/handshake-constants.cmake), held to the same answer by the
   tests over the tests' table of keys. */
enum { least_band_bits = 12 };

/* Whether a constant is one configure takes: from least to 2^31 - 1. */
static int constant_taken(uint32_t value, uint32_t least) {
  return value >= least && value <= 2147483647u;
}

int machine_id_key_band(const machine_id_key* key) {
  if (key == NULL || !constant_taken(key->first_mask, 0) || !constant_taken(key->multiplier, 1) ||
      !constant_taken(key->second_mask, 0) || !constant_taken(key->addend, 1)) {
    return -1;
  }
  const int k =
      machine_id_formula_band(key->first_mask, key->multiplier, key->second_mask, key->addend);
  return k >= least_band_bits ? k : -1;
}

int machine_id_key_fresh_challenge(const machine_id_key* key, int32_t* challenge) {
  const int k = machine_id_key_band(key);
  if (k < 0) return 0;
  const int bits = k + 1;
  unsigned char bytes[4];
  const size_t count = (size_t)(bits + 7) / 8u;
  if (!machine_id_random_source_fill(bytes, count)) return 0;
  uint32_t draw = 0;
  for (size_t i = 0; i < count; ++i) draw |= (uint32_t)bytes[i] << (8u * i);
  const uint32_t offset = draw & (((uint32_t)1 << bits) - 1u);
  /* offset - 2^k, both below 2^31. */
  *challenge = (int32_t)offset - (int32_t)((uint32_t)1 << k);
  return 1;
}

int32_t machine_id_key_response(const machine_id_key* key, int32_t challenge) {
  if (machine_id_key_band(key) < 0) return 0;
  return machine_id_formula_response(challenge, key->first_mask, key->multiplier, key->second_mask,
                                     key->addend);
}
