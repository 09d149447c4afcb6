/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_RANDOM_SOURCE_H
#define MACHINE_ID_RANDOM_SOURCE_H

/* The system's random source, one source per platform, alone in its file so
   that a test can link another in its place. */

#include <stddef.h>

/* Fills out with size (at most 256) unpredictable bytes; 0 if it cannot. */
int machine_id_random_source_fill(void* out, size_t size);

#endif
