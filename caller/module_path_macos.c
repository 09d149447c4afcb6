/* SPDX-License-Identifier: MIT
   macOS: the image that holds the library's code (the dylib, bundle or
   program), found from the address of an object of its own by dladdr. */

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "helper_process.h"

/* Lies in whichever image the library's code was linked into. */
static const char anchor = 0;

size_t machine_id_helper_module_path(machine_id_path_buffer buffer) {
  Dl_info info;
  if (dladdr(&anchor, &info) == 0 || info.dli_fname == NULL) return 0;
  /* The path the image was loaded by, which may hold links and "..":
     resolved to the file itself, as the program's own path is. A relative
     one would be found from the working directory: not learnt. */
  char resolved[PATH_MAX];
  if (info.dli_fname[0] != '/' || realpath(info.dli_fname, resolved) == NULL) return 0;
  const size_t n = strlen(resolved);
  if (n >= buffer.capacity) return 0;
  memcpy(buffer.utf8, resolved, n + 1);
  return n;
}
