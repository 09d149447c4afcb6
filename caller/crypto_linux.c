/* SPDX-License-Identifier: MIT
   Linux: OpenSSL's libcrypto for the HMAC, glibc's explicit_bzero (2.25) for
   the wipe. */

#define _DEFAULT_SOURCE /* explicit_bzero */

#include <limits.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <string.h>

#include "crypto.h"

int machine_id_hmac_sha256(const void* key, size_t key_size, const void* message,
                           size_t message_size, unsigned char mac[32]) {
  unsigned int mac_size = 0;
  return key_size <= INT_MAX &&
         HMAC(EVP_sha256(), key, (int)key_size, message, message_size, mac, &mac_size) != NULL &&
         mac_size == 32u;
}

void machine_id_wipe(void* bytes, size_t size) { explicit_bzero(bytes, size); }
