/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_HELPER_PROCESS_H
#define MACHINE_ID_HELPER_PROCESS_H

/* The query's rules, written once in machine_id_query.c, and what they need
   of the operating system, one source per platform. */

#include <stddef.h>
#include <stdint.h>

#include "machine_id_query.h"

/* The helper as the entry point was given it, or a path in the units the
   platform starts programs by: UTF-8, or (Windows' wide entry points)
   UTF-16; exactly one is set. beside_module: a bare name is looked for
   beside the module that holds the library's code, not the program. */
typedef struct helper_name {
  const char* utf8;
  const wchar_t* wide;
  int beside_module;
} helper_name;

/* Room for a path in the platform's units: exactly one of utf8 and wide is
   set, holding capacity units. */
typedef struct machine_id_path_room {
  char* utf8;
  wchar_t* wide;
  size_t capacity;
} machine_id_path_room;

/* How a run ended, before the status rule: status is machine_id_read once
   the helper has ended within the deadline with all it wrote in out (else
   why not); exited_0 that it ended normally with status 0; filled the
   bytes it wrote; reaped_elsewhere that someone else reaped it (POSIX),
   so that how it ended is not known and its output alone decides. */
typedef struct machine_id_helper_outcome {
  machine_id_status status;
  int exited_0;
  size_t filled;
  int reaped_elsewhere;
} machine_id_helper_outcome;

/* The query every entry point makes: checks its arguments, draws a fresh
   pair under key when fresh is non-zero (machine_id_bad_key for a key the
   library refuses; else sends challenge and response, key unused), runs the
   helper and gives its outcome a status: machine_id_read for text without a
   NUL byte from a helper that exited with 0, machine_id_refused for no text
   at all, machine_id_failed for anything else it wrote or any other end. */
machine_id_status machine_id_query_helper(helper_name helper, int fresh, const machine_id_key* key,
                                          int32_t challenge, int32_t response, char* out,
                                          size_t capacity, uint32_t timeout_ms);

/* The lookup rule, for every platform: sets file to helper itself when it
   names a directory (machine_id_bad_argument unless it is shorter than
   machine_id_helper_path_limit units), else to the file of that name in the
   folder of the calling program's own executable (of the library's module
   where helper.beside_module), built in room
   (machine_id_bad_argument if it does not fit; machine_id_not_started when
   that folder cannot be learnt). helper and room are in the same units. */
machine_id_status machine_id_helper_locate(helper_name helper, machine_id_path_room room,
                                           helper_name* file);

/* The platform's mechanics beneath the lookup rule. */

/* A path with a directory fits when it is shorter than this many units
   (the longest the system takes, with its NUL). */
size_t machine_id_helper_path_limit(void);

/* Whether the unit at index at (inside the text) of path ends a directory
   part: a separator, or (Windows) the colon of a drive like "C:". */
int machine_id_helper_separates(helper_name path, size_t at);

/* Writes the absolute path of the calling program's own executable into
   room; its length in units, or 0 if it cannot be learnt or does not fit. */
size_t machine_id_helper_own_path(machine_id_path_room room);

/* Writes the absolute path of the module that holds the library's own code
   (the shared object or DLL it is linked into, or the program) into room;
   its length in units, or 0 if it cannot be learnt or does not fit. */
size_t machine_id_helper_module_path(machine_id_path_room room);

/* Starts helper (non-empty, in either form; Windows turns UTF-8 into the
   wide form it starts programs by, machine_id_bad_argument if that fails;
   located by machine_id_helper_locate) with
   exactly the two arguments, bound as machine_id_query says, stdin and
   stderr on the null device, reads its stdout into out (capacity - 1 bytes
   at most; capacity > 0) until it has ended, within timeout_ms (> 0), and
   ends everything it started. */
machine_id_helper_outcome machine_id_helper_run(helper_name helper, const char* challenge,
                                                const char* response, char* out, size_t capacity,
                                                uint32_t timeout_ms);

#endif
