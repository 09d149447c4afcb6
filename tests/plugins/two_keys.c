/* SPDX-License-Identifier: MIT
   two-keys KEY_A HELPER_A KEY_B HELPER_B: one process, one shared library,
   two keys given at run time (each "first,multiplier,second,addend"): asks
   each helper with each key and prints "key helper status text" for each,
   A before B. Each keyed helper answers its own key alone. Exits 0 when
   both keys could be read, 64 otherwise. */

#include <stdio.h>

#include "machine_id_query.h"

int main(int argc, char** argv) {
  machine_id_key keys[2];
  for (int i = 0; i < 2; ++i) {
    machine_id_key* k = &keys[i];
    if (argc != 5 || sscanf(argv[1 + 2 * i], "%u,%u,%u,%u", &k->first_mask, &k->multiplier,
                            &k->second_mask, &k->addend) != 4) {
      fputs("usage: two-keys KEY_A HELPER_A KEY_B HELPER_B\n", stderr);
      return 64;
    }
  }
  for (int key = 0; key < 2; ++key) {
    for (int helper = 0; helper < 2; ++helper) {
      char out[256];
      const machine_id_status status =
          machine_id_query_keyed(&keys[key], argv[2 + 2 * helper], out, sizeof out, 10000);
      printf("%c %c %d %s\n", 'A' + key, 'A' + helper, (int)status, out);
    }
  }
  return fflush(stdout) == 0 ? 0 : 74;
}
