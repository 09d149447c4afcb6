/* SPDX-License-Identifier: MIT
   Windows: the system's preferred generator, in one call. */

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <bcrypt.h> /* after windows.h, whose types it uses */

#include "random_source.h"

int machine_id_random_source_fill(void* out, size_t size) {
  return size <= 0xFFFFFFFFu &&
         BCryptGenRandom(NULL, (PUCHAR)out, (ULONG)size, BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}
