/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_DERIVED_INTERNAL_H
#define MACHINE_ID_DERIVED_INTERNAL_H

/* What every entry point of the derived identifier calls. */

#include "helper_process.h"
#include "machine_id_derived.h"

/* Checks out and app_id, queries helper as machine_id_query_helper does
   into a buffer of its own, and puts the derived identifier in out; the
   buffer is wiped whatever happened. */
machine_id_status machine_id_derived_helper(helper_name helper, helper_pair pair,
                                            const void* app_id, size_t app_id_size, char* out,
                                            size_t capacity, uint32_t timeout_ms);

#endif
