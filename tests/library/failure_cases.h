/* SPDX-License-Identifier: MIT
   The helpers that fail or misbehave, one row each, run by both query
   suites (query_test.cpp on POSIX, query_check_windows.c under Wine): the
   probe folder's file of that name (".exe" added on Windows), the room and
   timeout of the call, and the status and text it must end in. A row that
   only one platform can hold is marked for that platform alone. */
#ifndef FAILURE_CASES_H
#define FAILURE_CASES_H

#include <stddef.h>
#include <stdint.h>

#include "machine_id_query.h"

enum { on_posix = 1, on_windows = 2, on_both = on_posix | on_windows };

/* What a row's helper is: the probe folder's file, or a path into that
   folder of the longest length a path may have (the platform's room for
   one less its NUL: PATH_MAX bytes on POSIX, 4096 UTF-16 units on
   Windows), or of one more, which leaves no room for the NUL. */
typedef enum failure_path { path_named, path_just_fitting, path_not_fitting } failure_path;

typedef struct failure_case {
  const char* name;   /* the case's name in both suites */
  const char* helper; /* the probe folder's file; path_named only */
  failure_path path;
  size_t capacity;
  uint32_t timeout_ms;
  machine_id_status expected;
  const char* out;
  int platforms;
} failure_case;

static const failure_case failure_cases[] = {
    {"missing", "no-such-helper", path_named, 64, 10000, machine_id_not_started, "", on_both},
    {"a_folder", "a folder", path_named, 64, 10000, machine_id_not_started, "", on_both},
    /* On Windows such a path goes to CreateProcessW, which under Wine
       faults on one of some 2000 characters. */
    {"a_path_that_just_fits", "", path_just_fitting, 64, 10000, machine_id_not_started, "",
     on_posix},
    {"a_path_that_does_not_fit", "", path_not_fitting, 64, 10000, machine_id_bad_argument, "",
     on_both},
    {"writes_nothing", "silent", path_named, 64, 10000, machine_id_refused, "", on_both},
    {"hangs", "hang", path_named, 64, 300, machine_id_timed_out, "", on_both},
    {"closes_stdout_and_stays", "close-and-stay", path_named, 64, 300, machine_id_timed_out, "",
     on_both},
    /* What the helper wrote before it ended is read at once; what it left
       running with its stdout ends with the call. */
    {"leaves_a_descendant_holding_stdout", "descendant", path_named, 64, 3000, machine_id_read,
     "ID", on_both},
    /* Outruns the call while what it started holds its stdout. */
    {"hangs_with_a_descendant_holding_stdout", "stuck", path_named, 64, 300, machine_id_timed_out,
     "", on_both},
    {"floods", "flood", path_named, 64, 10000, machine_id_too_long, "", on_both},
    {"fills_the_room_exactly", "write-15", path_named, 16, 10000, machine_id_read,
     "0123456789abcde", on_both},
    {"one_byte_more", "write-16", path_named, 16, 10000, machine_id_too_long, "", on_both},
    {"aborts_after_writing", "aborts", path_named, 64, 10000, machine_id_failed, "", on_both},
    {"is_killed_after_writing", "killed", path_named, 64, 10000, machine_id_failed, "", on_both},
    {"exits_3_after_writing", "exit3", path_named, 64, 10000, machine_id_failed, "", on_both},
    {"exits_3_silently", "exits-3-silently", path_named, 64, 10000, machine_id_failed, "", on_both},
    {"writes_a_nul_inside", "nulbyte", path_named, 64, 10000, machine_id_failed, "", on_both},
    {"writes_only_nuls", "only-nuls", path_named, 64, 10000, machine_id_failed, "", on_both},
};

#endif
