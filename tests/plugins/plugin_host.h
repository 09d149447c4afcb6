/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_PLUGIN_HOST_H
#define MACHINE_ID_PLUGIN_HOST_H

/* A host program that loads modules the way plug-in hosts and
   foreign-function interfaces do, one source per platform for the loading. */

#include <stddef.h>
#include <stdint.h>

/* The entry point a module is asked for: a plug-in's own, or the shared
   library's machine_id_query_beside_module. */
typedef int (*plugin_entry)(const char* helper, char* out, size_t capacity, uint32_t timeout_ms);

/* Loads module (a path as given, in the platform's encoding) into the
   process, with its names global when global is non-zero (where the
   system has such a choice), and finds its entry point: plugin_query_beside,
   else machine_id_query_beside_module; NULL, after saying why on stderr,
   if it cannot. The module stays loaded. */
plugin_entry plugin_host_load(const char* module, int global);

#endif
