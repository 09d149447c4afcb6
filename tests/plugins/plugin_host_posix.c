/* SPDX-License-Identifier: MIT
   POSIX: a module loaded by dlopen, with RTLD_LOCAL or RTLD_GLOBAL. */

#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "plugin_host.h"

plugin_module plugin_host_load(const char* module, int global) {
  plugin_module found = {NULL, NULL};
  void* handle = dlopen(module, RTLD_NOW | (global ? RTLD_GLOBAL : RTLD_LOCAL));
  if (handle == NULL) {
    fprintf(stderr, "plugin-host: %s\n", dlerror());
    return found;
  }
  /* POSIX's own way from a symbol's address to the function it names. */
  void* entry = dlsym(handle, "plugin_query_beside");
  if (entry != NULL) memcpy(&found.own, &entry, sizeof found.own);
  entry = entry != NULL ? NULL : dlsym(handle, "machine_id_query_beside_module_keyed");
  if (entry != NULL) memcpy(&found.keyed, &entry, sizeof found.keyed);
  if (found.own == NULL && found.keyed == NULL) {
    fprintf(stderr, "plugin-host: no entry point in %s\n", module);
  }
  return found;
}
