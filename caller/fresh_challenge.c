/* SPDX-License-Identifier: MIT
   A fresh challenge: uniform over the widest band [-2^k, 2^k) in which the
   key agrees every challenge. The band follows from the key alone, so the
   draw takes only the few random bytes of one value in it. */

#include "machine_id_caller.h"
#include "machine_id_query.h"
#include "random_source.h"

/* Non-zero when every challenge c in [-2^k, 2^k) has an exact response in
   the signed 32-bit range. For c >= 0, c ^ FIRST_MASK is at most
   FIRST_MASK | (2^k - 1) = x; for c < 0 it is negative with a magnitude of
   at most x + 1. XOR with the second mask moves a value of either sign by at
   most that mask away from zero, and the addend then adds. */
static int band_agreed(int k) {
  const uint64_t low = ((uint64_t)1 << k) - 1u;
  const uint64_t x = (uint64_t)MACHINE_ID_FIRST_MASK | low;
  const uint64_t multiplier = MACHINE_ID_MULTIPLIER, second = MACHINE_ID_SECOND_MASK;
  const uint64_t addend = MACHINE_ID_ADDEND;
  const uint64_t highest = x * multiplier + second + addend + low;    /* response <= highest */
  const uint64_t deepest = (x + 1u) * multiplier + second + low + 1u; /* >= addend - deepest */
  return highest <= (uint64_t)INT32_MAX && deepest <= ((uint64_t)1 << 31) + addend;
}

int machine_id_fresh_challenge(int32_t* challenge) {
  /* No band is as wide as the whole range; a key too wide for even [-1, 0]
     still gets challenges from there, which platform-uuid may refuse. */
  int k = 30;
  while (k > 0 && !band_agreed(k)) --k;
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
