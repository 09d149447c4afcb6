/* SPDX-License-Identifier: MIT
   consumer_msvc.c's derived identifier for a program of the query's library
   alone: none, so the program writes the identifier twice. */

#include "machine_id_query.h"

machine_id_status consumer_derived(char* out, size_t capacity) {
  (void)out;
  (void)capacity;
  return machine_id_read;
}
