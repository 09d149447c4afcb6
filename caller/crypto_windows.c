/* SPDX-License-Identifier: MIT
   Windows: CNG's SHA-256 provider opened for HMAC (the key given to the
   hash object, whose memory CNG manages, as from Windows 7), and
   SecureZeroMemory for the wipe. */

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <bcrypt.h> /* after windows.h, whose types it uses */

#include "crypto.h"

int machine_id_hmac_sha256(const void* key, size_t key_size, const void* message,
                           size_t message_size, unsigned char mac[32]) {
  if (key_size > 0xFFFFFFFFu || message_size > 0xFFFFFFFFu) return 0;
  BCRYPT_ALG_HANDLE algorithm = NULL;
  BCRYPT_HASH_HANDLE hash = NULL;
  const int ok =
      BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, NULL,
                                  BCRYPT_ALG_HANDLE_HMAC_FLAG) >= 0 &&
      BCryptCreateHash(algorithm, &hash, NULL, 0, (PUCHAR)key, (ULONG)key_size, 0) >= 0 &&
      BCryptHashData(hash, (PUCHAR)message, (ULONG)message_size, 0) >= 0 &&
      BCryptFinishHash(hash, mac, 32, 0) >= 0;
  if (hash != NULL) BCryptDestroyHash(hash);
  if (algorithm != NULL) BCryptCloseAlgorithmProvider(algorithm, 0);
  return ok;
}

void machine_id_wipe(void* bytes, size_t size) { SecureZeroMemory(bytes, size); }
