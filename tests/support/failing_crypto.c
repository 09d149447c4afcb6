/* SPDX-License-Identifier: MIT
   The system's crypto failing, in place of the platform's file: both of its
   functions, so that no part of the platform's is linked. */

#include <string.h>

#include "crypto.h"

int machine_id_hmac_sha256(const void* key, size_t key_size, const void* message,
                           size_t message_size, unsigned char mac[32]) {
  (void)key;
  (void)key_size;
  (void)message;
  (void)message_size;
  memset(mac, 0, 32);
  return 0;
}

void machine_id_wipe(void* bytes, size_t size) {
  volatile unsigned char* at = (volatile unsigned char*)bytes;
  while (size-- > 0) *at++ = 0;
}
