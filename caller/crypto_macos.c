/* SPDX-License-Identifier: MIT
   macOS: CommonCrypto's one-shot CCHmac (in libSystem; it cannot fail), and
   memset_s (10.9), which the compiler may not drop, for the wipe. */

#define __STDC_WANT_LIB_EXT1__ 1 /* memset_s */

#include <CommonCrypto/CommonHMAC.h>
#include <string.h>

#include "crypto.h"

int machine_id_hmac_sha256(const void* key, size_t key_size, const void* message,
                           size_t message_size, unsigned char mac[32]) {
  CCHmac(kCCHmacAlgSHA256, key, key_size, message, message_size, mac);
  return 1;
}

void machine_id_wipe(void* bytes, size_t size) { (void)memset_s(bytes, size, 0, size); }
