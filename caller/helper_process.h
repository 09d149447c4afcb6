/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_HELPER_PROCESS_H
#define MACHINE_ID_HELPER_PROCESS_H

/* What the query needs of the operating system, one source per platform. */

#include <stddef.h>
#include <stdint.h>

#include "machine_id_query.h"

/* Fills out with size bytes from the system's random source; 0 if it cannot. */
int helper_random_bytes(void* out, size_t size);

/* Starts helper with exactly the two arguments, bound to one processor, stdin
   and stderr on the null device, and reads its stdout to the end into out
   (capacity - 1 bytes at most, then a NUL) within timeout_ms; ends and reaps
   a helper that outruns either. */
machine_id_status helper_run(const char* helper, const char* challenge, const char* response,
                             char* out, size_t capacity, uint32_t timeout_ms);

#endif
