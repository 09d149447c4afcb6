/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_CALL_STORAGE_H
#define MACHINE_ID_CALL_STORAGE_H

/* Windows: what a call keeps on the calling thread's stack while it finds
   and runs its helper. */

#include <stddef.h>

/* The longest path the system takes here, in UTF-16 units with its NUL. */
enum { machine_id_wide_path_units = 4096 };

/* The lookup and the start work in UTF-16: a UTF-8 name needs a UTF-16
   copy, and the file a bare name leads to room of its own. */
typedef struct machine_id_lookup_storage {
  wchar_t name[machine_id_wide_path_units];
  wchar_t file[machine_id_wide_path_units];
} machine_id_lookup_storage;

/* Nothing is held off: a Windows thread is ended, never cancelled at a
   point of its calls. */
typedef struct machine_id_held_off {
  char nothing;
} machine_id_held_off;

#endif
