/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_BENCH_ONCE_H
#define MACHINE_ID_BENCH_ONCE_H

/* A program that calls the library once, as an integrator's does at its
   start: query-once (machine_id_query) and derive-once
   (machine_id_query_derived) differ only in the call.
   usage: PROGRAM HELPER [--time]: prints what the call gave, or with --time
   the call's own microseconds (the first call in a fresh process). */

#include <stddef.h>

#include "machine_id_query.h"

enum { once_capacity = 4097 };

/* The one call: helper's identifier, raw or derived, into out. */
machine_id_status once_call(const char* helper, char* out, size_t capacity);

#endif
