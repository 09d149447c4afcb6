/* SPDX-License-Identifier: MIT
   plugin-host local|global HELPER MODULE...: loads every module first, then
   calls each one's entry point with the bare name HELPER and prints a line
   "status text" per module, in order; the shared library's keyed call is
   given the host's compiled key (its tree's). Exits 0 when every module
   loaded. */

#include <stdio.h>
#include <string.h>

#include "machine_id_caller.h"
#include "plugin_host.h"

enum { most_modules = 8, identifier_capacity = 4096 };

int main(int argc, char** argv) {
  if (argc < 4 || argc - 3 > most_modules ||
      (strcmp(argv[1], "local") != 0 && strcmp(argv[1], "global") != 0)) {
    fputs("usage: plugin-host local|global HELPER MODULE...\n", stderr);
    return 64;
  }
  const int global = strcmp(argv[1], "global") == 0;
  plugin_module entries[most_modules];
  const int count = argc - 3;
  /* All loaded before any is called: a later one's names are there to bind to. */
  for (int i = 0; i < count; ++i) {
    entries[i] = plugin_host_load(argv[3 + i], global);
    if (entries[i].own == NULL && entries[i].keyed == NULL) return 1;
  }
  for (int i = 0; i < count; ++i) {
    char out[identifier_capacity];
    const machine_id_key key = machine_id_compiled_key();
    const int status = entries[i].own != NULL
                           ? entries[i].own(argv[2], out, sizeof out, 10000)
                           : (int)entries[i].keyed(&key, argv[2], out, sizeof out, 10000);
    printf("%d %s\n", status, out);
  }
  return fflush(stdout) == 0 ? 0 : 74;
}
