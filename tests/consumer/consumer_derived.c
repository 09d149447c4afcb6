/* SPDX-License-Identifier: MIT
   An integrator's program that sends the derived form: the identifier of the
   helper named by its first argument (a full path), derived for the
   application id of its second, through the kit. */

#include <stdio.h>
#include <string.h>

#include "machine_id_caller.h"
#include "machine_id_derived.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: consumer-derived HELPER APP-ID\n", stderr);
    return 64;
  }
  char id[machine_id_derived_capacity];
  const machine_id_status status =
      machine_id_query_derived(argv[1], argv[2], strlen(argv[2]), id, sizeof id, 10000);
  if (status != machine_id_read) {
    fprintf(stderr, "consumer-derived: %s\n", machine_id_status_text(status));
    return (int)status;
  }
  printf("%s\n", id);
  return 0;
}
