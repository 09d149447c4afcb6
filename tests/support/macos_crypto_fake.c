/* SPDX-License-Identifier: MIT
   CCHmac and memset_s as macOS documents them, on this host: CCHmac(
   algorithm, key, key length, data, data length, digest out) by Nettle's
   HMAC-SHA256 for kCCHmacAlgSHA256 (any other algorithm writes no digest);
   memset_s(s, smax, c, n) sets min(n, smax) bytes. So the RFC vectors run
   through the macOS crypto source's own calls. */

#define __STDC_WANT_LIB_EXT1__ 1

#include <CommonCrypto/CommonHMAC.h>
#include <nettle/hmac.h>
#include <string.h>

void CCHmac(CCHmacAlgorithm algorithm, const void* key, size_t key_length, const void* data,
            size_t data_length, void* mac_out) {
  if (algorithm != kCCHmacAlgSHA256) return;
  struct hmac_sha256_ctx context;
  hmac_sha256_set_key(&context, key_length, key);
  hmac_sha256_update(&context, data_length, data);
  hmac_sha256_digest(&context, SHA256_DIGEST_SIZE, mac_out);
}

errno_t memset_s(void* bytes, rsize_t limit, int c, rsize_t count) {
  memset(bytes, c, count < limit ? count : limit);
  return 0;
}
