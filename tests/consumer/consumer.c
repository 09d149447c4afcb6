/* SPDX-License-Identifier: MIT
   An integrator's program: reads the identifier from the helper named by
   its one argument (a full path), through the kit, and prints it. */

#include <stdio.h>

#include "machine_id_caller.h"
#include "machine_id_query.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: consumer HELPER\n", stderr);
    return 64;
  }
  /* Both headers in use: the library's call, and the formula with the key. */
  int32_t challenge = 0;
  if (!machine_id_fresh_challenge(&challenge)) {
    fputs("consumer: no random source\n", stderr);
    return 6;
  }
  char id[4096];
  const machine_id_status status = machine_id_query_with(
      argv[1], challenge, machine_id_response(challenge), id, sizeof id, 10000);
  if (status != machine_id_read) {
    fprintf(stderr, "consumer: %s\n", machine_id_status_text(status));
    return (int)status;
  }
  printf("%s\n", id);
  return 0;
}
