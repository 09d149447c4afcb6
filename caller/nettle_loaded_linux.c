/* SPDX-License-Identifier: MIT
   Nettle loaded on the first derivation, never before: a program that
   links the derived library but does not derive loads no crypto library,
   and one that derives pays Nettle's loading once. A load that fails, for
   whatever reason (the library missing or incomplete, or no memory or
   descriptor left now), is made again by the next derivation. */

#include <dlfcn.h>

#include "kept_once.h"
#include "nettle_hmac.h"

/* The library's name of its ABI since Nettle 3.6. */
static const char nettle_file[] = "libnettle.so.8";

/* Nettle opened now, its three functions and hash object in functions;
   NULL, and nothing left open, where it cannot be opened or lacks one. */
static void* open_nettle(machine_id_nettle_hmac* functions) {
  void* library = dlopen(nettle_file, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) return NULL;
  /* POSIX gives a function's address through dlsym's void*: the object
     pointer is converted through a union, as C needs. */
  union {
    void* object;
    void (*set_key)(void*, void*, void*, const struct nettle_hash*, size_t, const uint8_t*);
    void (*update)(void*, const struct nettle_hash*, size_t, const uint8_t*);
    void (*digest)(const void*, const void*, void*, const struct nettle_hash*, size_t, uint8_t*);
  } symbol;
  functions->sha256 = (const struct nettle_hash*)dlsym(library, "nettle_sha256");
  symbol.object = dlsym(library, "nettle_hmac_set_key");
  functions->set_key = symbol.set_key;
  symbol.object = dlsym(library, "nettle_hmac_update");
  functions->update = symbol.update;
  symbol.object = dlsym(library, "nettle_hmac_digest");
  functions->digest = symbol.digest;
  if (functions->sha256 == NULL || functions->set_key == NULL || functions->update == NULL ||
      functions->digest == NULL) {
    dlclose(library);
    return NULL;
  }
  return library;
}

/* The first load that succeeded, kept with the library open for good. */
static int kept_state;
static machine_id_nettle_hmac kept_functions;

const machine_id_nettle_hmac* machine_id_nettle(machine_id_nettle_hmac* room) {
  const machine_id_nettle_hmac* kept = machine_id_kept(&kept_state, &kept_functions);
  if (kept != NULL) return kept;
  void* library = open_nettle(room);
  if (library == NULL) return NULL;
  /* Where another call kept its load, that one keeps Nettle open. */
  if (!machine_id_keep(&kept_state, &kept_functions, room, sizeof *room)) dlclose(library);
  return room;
}
