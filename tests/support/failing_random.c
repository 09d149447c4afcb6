/* SPDX-License-Identifier: MIT
   A random source that always fails, in place of the system's. */

#include "random_source.h"

int machine_id_random_source_fill(void* out, size_t size) {
  (void)out;
  (void)size;
  return 0;
}
