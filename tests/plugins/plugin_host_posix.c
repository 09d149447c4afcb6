/* SPDX-License-Identifier: MIT
   POSIX: a module loaded by dlopen, with RTLD_LOCAL or RTLD_GLOBAL. */

#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "plugin_host.h"

plugin_entry plugin_host_load(const char* module, int global) {
  void* handle = dlopen(module, RTLD_NOW | (global ? RTLD_GLOBAL : RTLD_LOCAL));
  if (handle == NULL) {
    fprintf(stderr, "plugin-host: %s\n", dlerror());
    return NULL;
  }
  void* entry = dlsym(handle, "plugin_query_beside");
  if (entry == NULL) entry = dlsym(handle, "machine_id_query_beside_module");
  if (entry == NULL) {
    fprintf(stderr, "plugin-host: no entry point in %s\n", module);
    return NULL;
  }
  /* POSIX's own way from a symbol's address to the function it names. */
  plugin_entry function;
  memcpy(&function, &entry, sizeof function);
  return function;
}
