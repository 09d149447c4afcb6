/* SPDX-License-Identifier: MIT
   An integrator's program that checks the library it runs with: prints the
   version of the header it was compiled with and of the library it runs
   with, each as major.minor.patch on a line of its own. */

#include <stdio.h>

#include "machine_id_query.h"

static void print_version(const char* what, uint32_t version) {
  printf("%s %u.%u.%u\n", what, (unsigned)(version / 1000000u), (unsigned)(version / 1000u % 1000u),
         (unsigned)(version % 1000u));
}

int main(void) {
  print_version("header", MACHINE_ID_QUERY_VERSION);
  print_version("library", machine_id_query_version());
  return 0;
}
