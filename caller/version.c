/* SPDX-License-Identifier: MIT
   The library's own version, as it was built: what a program that loads it
   at run time compares with the header it was compiled with. */

#include "machine_id_query.h"

uint32_t machine_id_query_version(void) { return MACHINE_ID_QUERY_VERSION; }
