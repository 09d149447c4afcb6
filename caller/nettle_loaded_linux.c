/* SPDX-License-Identifier: MIT
   Nettle loaded on the first derivation, never before: a program that
   links the derived library but does not derive loads no crypto library,
   and one that derives pays Nettle's loading once. */

#include <dlfcn.h>
#include <pthread.h>

#include "nettle_hmac.h"

/* The library's name of its ABI since Nettle 3.6. */
static const char nettle_file[] = "libnettle.so.8";

static machine_id_nettle_hmac loaded;
static const machine_id_nettle_hmac* answer;
static pthread_once_t load_once = PTHREAD_ONCE_INIT;

/* The three functions and the hash object, each checked; a library that
   lacks one is closed again, and the answer stays NULL. */
static void load(void) {
  void* library = dlopen(nettle_file, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) return;
  /* POSIX gives a function's address through dlsym's void*: the object
     pointer is converted through a union, as C needs. */
  union {
    void* object;
    void (*set_key)(void*, void*, void*, const struct nettle_hash*, size_t, const uint8_t*);
    void (*update)(void*, const struct nettle_hash*, size_t, const uint8_t*);
    void (*digest)(const void*, const void*, void*, const struct nettle_hash*, size_t, uint8_t*);
  } symbol;
  loaded.sha256 = (const struct nettle_hash*)dlsym(library, "nettle_sha256");
  symbol.object = dlsym(library, "nettle_hmac_set_key");
  loaded.set_key = symbol.set_key;
  symbol.object = dlsym(library, "nettle_hmac_update");
  loaded.update = symbol.update;
  symbol.object = dlsym(library, "nettle_hmac_digest");
  loaded.digest = symbol.digest;
  if (loaded.sha256 == NULL || loaded.set_key == NULL || loaded.update == NULL ||
      loaded.digest == NULL) {
    dlclose(library);
    return;
  }
  answer = &loaded;
}

const machine_id_nettle_hmac* machine_id_nettle(void) {
  return pthread_once(&load_once, load) == 0 ? answer : NULL;
}
