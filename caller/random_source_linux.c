/* SPDX-License-Identifier: MIT
   Linux: getrandom, which needs no descriptor and blocks only until the
   kernel's pool has been seeded once after boot. */

#define _GNU_SOURCE

#include <errno.h>
#include <sys/random.h>

#include "random_source.h"

int machine_id_random_source_fill(void* out, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    const ssize_t n = getrandom((char*)out + filled, size - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    filled += (size_t)n;
  }
  return 1;
}
