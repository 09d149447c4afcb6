/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_PLUGIN_HOST_H
#define MACHINE_ID_PLUGIN_HOST_H

/* A host program that loads modules the way plug-in hosts and
   foreign-function interfaces do, one source per platform for the loading. */

#include <stddef.h>
#include <stdint.h>

#include "machine_id_query.h"

/* The entry points a module is asked for: a plug-in's own, which holds its
   key, or the shared library's machine_id_query_beside_module_keyed, which
   is given one. */
typedef int (*plugin_entry)(const char* helper, char* out, size_t capacity, uint32_t timeout_ms);
typedef machine_id_status(MACHINE_ID_CALL* plugin_keyed_entry)(const machine_id_key* key,
                                                               const char* helper, char* out,
                                                               size_t capacity,
                                                               uint32_t timeout_ms);

/* A loaded module's entry point: exactly one of the two set. */
typedef struct plugin_module {
  plugin_entry own;
  plugin_keyed_entry keyed;
} plugin_module;

/* Loads module (a path as given, in the platform's encoding) into the
   process, with its names global when global is non-zero (where the
   system has such a choice), and finds its entry point: plugin_query_beside,
   else machine_id_query_beside_module_keyed; none set, after saying why on
   stderr, if it cannot. The module stays loaded. */
plugin_module plugin_host_load(const char* module, int global);

#endif
