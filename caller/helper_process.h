/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_HELPER_PROCESS_H
#define MACHINE_ID_HELPER_PROCESS_H

/* What the query needs of the operating system, one source per platform. */

#include <stddef.h>
#include <stdint.h>

#include "machine_id_query.h"

/* The helper as the entry point was given it: UTF-8, or (Windows' wide entry
   points) UTF-16; exactly one is set. */
typedef struct helper_name {
  const char* utf8;
  const wchar_t* wide;
} helper_name;

/* The query every entry point makes: checks its arguments, draws a fresh
   pair when fresh is non-zero (else sends challenge and response), and runs
   the helper. */
machine_id_status machine_id_query_helper(helper_name helper, int fresh, int32_t challenge,
                                          int32_t response, char* out, size_t capacity,
                                          uint32_t timeout_ms);

/* Starts helper (non-empty; a bare name is looked up beside the calling
   program) with exactly the two arguments, bound to one processor, stdin and
   stderr on the null device, reads its stdout into out (capacity - 1 bytes
   at most, then a NUL; capacity > 0) until it has ended, within timeout_ms
   (> 0), and ends everything it started. */
machine_id_status machine_id_helper_run(helper_name helper, const char* challenge,
                                        const char* response, char* out, size_t capacity,
                                        uint32_t timeout_ms);

#endif
