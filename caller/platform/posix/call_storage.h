/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_CALL_STORAGE_H
#define MACHINE_ID_CALL_STORAGE_H

/* POSIX: what a call keeps on the calling thread's stack while it finds
   and runs its helper. */

/* A name is in the units the system starts programs by already (the bytes
   given): only the file a bare name leads to needs room, a path the system
   takes (PATH_MAX, 4,096 bytes on Linux) with its NUL. */
typedef struct machine_id_lookup_storage {
  char file[4096];
} machine_id_lookup_storage;

/* What the call held off, to give back: the thread's cancellation state
   (-1 if it could not be changed) and errno as the caller left it. */
typedef struct machine_id_held_off {
  int cancel_state;
  int saved_errno;
} machine_id_held_off;

#endif
