/* SPDX-License-Identifier: MIT */
/* What the library's sources use of CommonCrypto's HMAC interface (in
   libSystem), with macOS's values, for the build without an SDK. */
#ifndef MACHINE_ID_MACOS_COMMON_HMAC_H
#define MACHINE_ID_MACOS_COMMON_HMAC_H

#include <stddef.h>
#include <stdint.h>

typedef uint32_t CCHmacAlgorithm;
enum { kCCHmacAlgSHA256 = 2 };

/* The whole HMAC of data under key in one call; writes the digest's size
   (32 bytes for SHA-256) at mac_out. */
void CCHmac(CCHmacAlgorithm algorithm, const void* key, size_t key_length, const void* data,
            size_t data_length, void* mac_out);

#endif
