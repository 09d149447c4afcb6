/* SPDX-License-Identifier: MIT
   Linux: GNU Nettle's HMAC over its SHA-256 (nettle_hmac.h says where from),
   glibc's explicit_bzero (2.25) for the wipe. */

#define _DEFAULT_SOURCE /* explicit_bzero */

#include <string.h>

#include "crypto.h"
#include "nettle_hmac.h"

/* Room for one SHA-256 context of any Nettle release (3.8's is 112 bytes),
   aligned for what a context holds. */
enum { context_room = 256 };
typedef union context {
  unsigned char bytes[context_room];
  uint64_t word;
  void* pointer;
  long double wide;
} context;

int machine_id_hmac_sha256(const void* key, size_t key_size, const void* message,
                           size_t message_size, unsigned char mac[32]) {
  machine_id_nettle_hmac room;
  const machine_id_nettle_hmac* nettle = machine_id_nettle(&room);
  if (nettle == NULL || nettle->sha256->context_size > context_room ||
      nettle->sha256->digest_size != 32u) {
    return 0;
  }
  /* The contexts hold the key's inner and outer pads: wiped after. */
  context outer, inner, state;
  nettle->set_key(&outer, &inner, &state, nettle->sha256, key_size, key);
  nettle->update(&state, nettle->sha256, message_size, message);
  nettle->digest(&outer, &inner, &state, nettle->sha256, 32u, mac);
  machine_id_wipe(&outer, sizeof outer);
  machine_id_wipe(&inner, sizeof inner);
  machine_id_wipe(&state, sizeof state);
  return 1;
}

void machine_id_wipe(void* bytes, size_t size) { explicit_bzero(bytes, size); }
