/* SPDX-License-Identifier: MIT
   A fake libnettle.so.8 that lacks one of the four names a derivation
   takes from Nettle (LACKS, set by the build: sha256, set_key, update or
   digest), found first on LD_LIBRARY_PATH: what it has does nothing, and a
   derivation must not call it. */

#include <nettle/nettle-meta.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define LACKS_sha256 1
#define LACKS_set_key 2
#define LACKS_update 3
#define LACKS_digest 4
#define LACKING(name) (LACKS == LACKS_##name)

#if !LACKING(sha256)
const struct nettle_hash nettle_sha256 = {"sha256", 112, 32, 64, NULL, NULL, NULL};
#endif
#if !LACKING(set_key)
void nettle_hmac_set_key(void* outer, void* inner, void* state, const struct nettle_hash* hash,
                         size_t length, const uint8_t* key) {
  (void)outer, (void)inner, (void)state, (void)hash, (void)length, (void)key;
}
#endif
#if !LACKING(update)
void nettle_hmac_update(void* state, const struct nettle_hash* hash, size_t length,
                        const uint8_t* data) {
  (void)state, (void)hash, (void)length, (void)data;
}
#endif
#if !LACKING(digest)
void nettle_hmac_digest(const void* outer, const void* inner, void* state,
                        const struct nettle_hash* hash, size_t length, uint8_t* digest) {
  (void)outer, (void)inner, (void)state, (void)hash;
  memset(digest, 0, length);
}
#endif
