/* SPDX-License-Identifier: MIT
   A host's own machine_id_key_fresh_challenge, exported by the host program
   (as one that links another copy of the kit, built to export its names,
   would have it), which never gives a challenge: a library loaded into that
   host that called it in place of its own would start nothing. */

#include <stdint.h>

int machine_id_key_fresh_challenge(const void* key, int32_t* challenge) {
  (void)key;
  (void)challenge;
  return 0;
}
