/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_NETTLE_HMAC_H
#define MACHINE_ID_NETTLE_HMAC_H

/* Linux: where crypto_linux.c gets Nettle's HMAC and SHA-256, one source
   for each way of having them (the library loaded on the first derivation,
   or its code linked in); the build picks it. */

#include <nettle/nettle-meta.h>
#include <stddef.h>
#include <stdint.h>

/* Nettle's SHA-256 (its context size read at run time, so the library
   present decides it) and its generic HMAC over a hash, as nettle/hmac.h
   declares them. */
typedef struct machine_id_nettle_hmac {
  const struct nettle_hash* sha256;
  void (*set_key)(void* outer, void* inner, void* state, const struct nettle_hash* hash,
                  size_t length, const uint8_t* key);
  void (*update)(void* state, const struct nettle_hash* hash, size_t length, const uint8_t* data);
  void (*digest)(const void* outer, const void* inner, void* state, const struct nettle_hash* hash,
                 size_t length, uint8_t* digest);
} machine_id_nettle_hmac;

/* Nettle's functions (filled in room, or kept from an earlier call), or
   NULL if they cannot be had now; safe from any thread, and in a fork's
   child whatever the parent's threads were doing. */
const machine_id_nettle_hmac* machine_id_nettle(machine_id_nettle_hmac* room);

#endif
