/* SPDX-License-Identifier: MIT
   Nettle loaded on the first derivation, never before: a program that
   links the derived library but does not derive loads no crypto library,
   and one that derives pays Nettle's loading once. A load that fails, for
   whatever reason (the library missing or incomplete, or no memory or
   descriptor left now), is made again by the next derivation. */

#include <dlfcn.h>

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

/* The first load that succeeded, kept with the library open for good: taken
   by a compare-and-swap and published by a release store, with no lock for
   a fork to leave held (a child forked while kept_state is keeping loads
   for itself on every derivation). */
enum { none_kept, keeping, kept };
static int kept_state = none_kept;
static machine_id_nettle_hmac kept_functions;

const machine_id_nettle_hmac* machine_id_nettle(machine_id_nettle_hmac* room) {
  if (__atomic_load_n(&kept_state, __ATOMIC_ACQUIRE) == kept) return &kept_functions;
  void* library = open_nettle(room);
  if (library == NULL) return NULL;
  int expected = none_kept;
  if (__atomic_compare_exchange_n(&kept_state, &expected, keeping, 0, __ATOMIC_ACQUIRE,
                                  __ATOMIC_RELAXED)) {
    kept_functions = *room;
    __atomic_store_n(&kept_state, kept, __ATOMIC_RELEASE);
  } else {
    dlclose(library); /* another call's load keeps it open */
  }
  return room;
}
