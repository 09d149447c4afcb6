/* SPDX-License-Identifier: MIT
   macOS: arc4random_buf, the system's generator, which cannot fail. */

#include <stdlib.h>

#include "random_source.h"

int machine_id_random_source_fill(void* out, size_t size) {
  arc4random_buf(out, size);
  return 1;
}
