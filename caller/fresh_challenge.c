/* SPDX-License-Identifier: MIT
   A fresh challenge: uniform over the widest band [-2^k, 2^k) in which the
   key agrees every challenge. The build computes the band from the key
   (MACHINE_ID_BAND_BITS), so the draw takes only the few random bytes of one
   value in it. */

#include "machine_id_caller.h"
#include "machine_id_query.h"
#include "random_source.h"

int machine_id_fresh_challenge(int32_t* challenge) {
  const int k = MACHINE_ID_BAND_BITS;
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
