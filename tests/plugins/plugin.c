/* SPDX-License-Identifier: MIT
   A plug-in as an integrator writes one: its own entry point, which asks the
   library for the helper beside the plug-in. Built linking the
   static kit (with the tree's key or another) or the shared library.
   PLUGIN_EXPORT, set by the build, exports the entry point alone. */

#include "machine_id_caller.h"
#include "machine_id_query.h"

PLUGIN_EXPORT machine_id_status plugin_query_beside(const char* helper, char* out, size_t capacity,
                                                    uint32_t timeout_ms) {
  return machine_id_query_beside_module(helper, out, capacity, timeout_ms);
}
