/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_CRYPTO_H
#define MACHINE_ID_CRYPTO_H

/* What the derived identifier needs of the system's crypto, one source per
   platform, alone in its file so that a test can link another in its place. */

#include <stddef.h>

/* Puts in mac HMAC-SHA256 keyed by the key_size bytes at key, over the
   message_size bytes at message (both non-NULL); 1, or 0 if it failed. */
int machine_id_hmac_sha256(const void* key, size_t key_size, const void* message,
                           size_t message_size, unsigned char mac[32]);

/* Sets the size bytes at bytes to zero, a store the compiler may not drop. */
void machine_id_wipe(void* bytes, size_t size);

#endif
