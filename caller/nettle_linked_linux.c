/* SPDX-License-Identifier: MIT
   Nettle's code linked into the program, from its archive (with
   MACHINE_ID_NETTLE=linked): nothing to load, no cost until a derivation
   but Nettle's own start-up (its choice of code for the processor: a few
   cpuid queries), and the functions checked against nettle/hmac.h's
   declarations by the compiler. */

#include <nettle/hmac.h>

#include "nettle_hmac.h"

static const machine_id_nettle_hmac linked = {&nettle_sha256, nettle_hmac_set_key,
                                              nettle_hmac_update, nettle_hmac_digest};

const machine_id_nettle_hmac* machine_id_nettle(machine_id_nettle_hmac* room) {
  (void)room;
  return &linked;
}
