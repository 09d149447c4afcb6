/* SPDX-License-Identifier: MIT
   Linux: the module that holds the library's code, found from the address of
   an object of its own by the dynamic loader (dladdr1); the program itself
   where the library is linked into it. */

#define _GNU_SOURCE

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>

#include "helper_process.h"

/* Lies in whichever module the library's code was linked into. */
static const char anchor = 0;

size_t machine_id_helper_module_path(machine_id_path_buffer buffer) {
  Dl_info info;
  struct link_map* module = NULL;
  if (dladdr1(&anchor, &info, (void**)&module, RTLD_DL_LINKMAP) == 0 || module == NULL) return 0;
  /* The program's own entry has no name: its path is the executable's. */
  if (module->l_name[0] == '\0') return machine_id_helper_own_path(buffer);
  /* A module loaded by a relative name would be found from a working
     directory that may have changed since: not learnt. */
  char resolved[PATH_MAX];
  if (module->l_name[0] != '/' || realpath(module->l_name, resolved) == NULL) return 0;
  const size_t n = strlen(resolved);
  if (n >= buffer.capacity) return 0;
  memcpy(buffer.utf8, resolved, n + 1);
  return n;
}
