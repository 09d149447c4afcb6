/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_KEPT_ONCE_H
#define MACHINE_ID_KEPT_ONCE_H

/* A value the first call to get it keeps for the process, with no lock for
   a fork to leave held: taken by a compare-and-swap, published by a release
   store. A child forked while its state is keeping gets nothing kept, and
   each of its calls uses its own value. State: a static int, 0 at first. */

#include <stddef.h>
#include <string.h>

enum { machine_id_none_kept, machine_id_keeping, machine_id_all_kept };

/* kept, once a call has kept its value there; else NULL. */
static inline const void* machine_id_kept(int* state, const void* kept) {
  return __atomic_load_n(state, __ATOMIC_ACQUIRE) == machine_id_all_kept ? kept : NULL;
}

/* Keeps the size bytes at value in kept unless another call has kept, or
   is keeping, its own; 1 if this call kept them. */
static inline int machine_id_keep(int* state, void* kept, const void* value, size_t size) {
  int expected = machine_id_none_kept;
  if (!__atomic_compare_exchange_n(state, &expected, machine_id_keeping, 0, __ATOMIC_ACQUIRE,
                                   __ATOMIC_RELAXED)) {
    return 0;
  }
  memcpy(kept, value, size);
  __atomic_store_n(state, machine_id_all_kept, __ATOMIC_RELEASE);
  return 1;
}

#endif
