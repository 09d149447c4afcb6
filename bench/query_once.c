/* SPDX-License-Identifier: MIT
   The minimal caller of machine_id_query: the baseline of machine-id and of a
   program that derives. */

#include "machine_id_caller.h"
#include "once.h"

machine_id_status once_call(const char* helper, char* out, size_t capacity) {
  return machine_id_query(helper, out, capacity, 10000);
}
