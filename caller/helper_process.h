/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_HELPER_PROCESS_H
#define MACHINE_ID_HELPER_PROCESS_H

/* The query's rules, written once in machine_id_query.c, and what they need
   of the operating system, one source per platform. */

#include <stddef.h>
#include <stdint.h>

#include "call_storage.h" /* the platform's */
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

/* A buffer for a path in the platform's units: exactly one of utf8 and wide is
   set, holding capacity units. */
typedef struct machine_id_path_buffer {
  char* utf8;
  wchar_t* wide;
  size_t capacity;
} machine_id_path_buffer;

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

/* The pair a call sends: drawn fresh under key (fresh non-zero), or the
   one the caller gave. */
typedef struct helper_pair {
  int fresh;
  const machine_id_key* key;
  int32_t challenge;
  int32_t response;
} helper_pair;

/* A pair drawn fresh under key when the call is made. */
static inline helper_pair helper_pair_fresh(const machine_id_key* key) {
  const helper_pair pair = {1, key, 0, 0};
  return pair;
}

/* The caller's own pair. */
static inline helper_pair helper_pair_given(int32_t challenge, int32_t response) {
  const helper_pair pair = {0, NULL, challenge, response};
  return pair;
}

/* The query every entry point makes: checks its arguments, draws a fresh
   pair where pair says so (machine_id_bad_key for a key the library
   refuses; else sends the given pair), finds the helper once (in the
   platform's units, by machine_id_helper_locate: its status unless that is
   machine_id_read), runs the file found by a deadline timeout_ms after the
   lookup began, and gives its outcome a status: machine_id_read for text
   without a NUL byte from a helper that exited with 0, machine_id_refused
   for no text at all, machine_id_failed for anything else it wrote or any
   other end. */
machine_id_status machine_id_query_helper(helper_name helper, helper_pair pair, char* out,
                                          size_t capacity, uint32_t timeout_ms);

/* The lookup rule, for every platform: sets file to helper itself when it
   names a directory (machine_id_bad_argument unless it is shorter than
   machine_id_helper_path_limit units), else to the file of that name in the
   folder of the calling program's own executable (of the library's module
   where helper.beside_module), built in buffer
   (machine_id_bad_argument if it does not fit; machine_id_not_started when
   that folder cannot be learnt), and then returns what
   machine_id_helper_trusted says of that file. file stays as it was when
   no file is named. helper and buffer are in the same units. */
machine_id_status machine_id_helper_locate(helper_name helper, machine_id_path_buffer buffer,
                                           helper_name* file);

/* machine_id_locate in told's units (UTF-8, or on Windows UTF-16): the
   status of a call's own lookup of helper, and the file it names written
   into told ("" when none is, or when it does not fit: then
   machine_id_bad_argument). */
machine_id_status machine_id_helper_locate_into(helper_name helper, machine_id_path_buffer told);

/* The platform's mechanics beneath the lookup rule. */

/* Sets name to helper in the units the platform looks up and starts
   programs by: helper itself where it is in them (always on POSIX), else
   converted into storage (Windows: UTF-8 into UTF-16);
   machine_id_bad_argument if that fails (not UTF-8, or too long). */
machine_id_status machine_id_helper_in_units(helper_name helper, machine_id_lookup_storage* storage,
                                             helper_name* name);

/* The buffer in storage, in the platform's units, that the file a bare
   name leads to is built in. */
machine_id_path_buffer machine_id_helper_buffer(machine_id_lookup_storage* storage);

/* Writes file (in the platform's units) into told, in told's units, with
   its NUL: 1, or 0 if it does not fit (told then holds anything). */
int machine_id_helper_tell(helper_name file, machine_id_path_buffer told);

/* A path with a directory fits when it is shorter than this many units
   (the longest the system takes, with its NUL). */
size_t machine_id_helper_path_limit(void);

/* Whether the unit at index at (inside the text) of path ends a directory
   part: a separator, or (Windows) the colon of a drive like "C:". */
int machine_id_helper_separates(helper_name path, size_t at);

/* Whether file, a helper found by a bare name, may be started as the
   folder rule of machine_id_query.h says: machine_id_read,
   machine_id_untrusted, or machine_id_not_started where there is no such
   file (or no program) to look at. */
machine_id_status machine_id_helper_trusted(helper_name file);

/* Writes the absolute path of the calling program's own executable into
   buffer; its length in units, or 0 if it cannot be learnt or does not fit. */
size_t machine_id_helper_own_path(machine_id_path_buffer buffer);

/* Writes the absolute path of the module that holds the library's own code
   (the shared object or DLL it is linked into, or the program) into buffer;
   its length in units, or 0 if it cannot be learnt or does not fit. */
size_t machine_id_helper_module_path(machine_id_path_buffer buffer);

/* Holds off, from a call's lookup to the end of its run (or of the lookup
   alone, for machine_id_locate), what may not act inside them or be left
   changed by them (POSIX: the thread's cancellation, as posix_spawn holds
   it off, and errno). */
machine_id_held_off machine_id_helper_hold_off(void);

/* Gives back what machine_id_helper_hold_off held off. */
void machine_id_helper_give_back(machine_id_held_off held);

/* The time in ms on the clock a run's deadline counts by (monotonic). */
uint64_t machine_id_helper_clock_ms(void);

/* Starts file (found by the query's lookup, in the platform's units) with
   exactly the two arguments, bound as machine_id_query says, stdin and
   stderr on the null device, reads its stdout into out (capacity - 1 bytes
   at most; capacity > 0) until it has ended, by deadline_ms (by
   machine_id_helper_clock_ms), and ends everything it started. */
machine_id_helper_outcome machine_id_helper_run(helper_name file, const char* challenge,
                                                const char* response, char* out, size_t capacity,
                                                uint64_t deadline_ms);

#endif
