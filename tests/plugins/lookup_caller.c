/* SPDX-License-Identifier: MIT
   lookup-caller HELPER: a program that links the static kit and asks for
   HELPER beside the module that holds the library, itself. Prints
   "located STATUS PATH" (machine_id_locate) and "query STATUS TEXT"
   (machine_id_query_beside_module). */

#include <stdio.h>

#include "machine_id_caller.h"

enum { room = 4096 };

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: lookup-caller HELPER\n", stderr);
    return 64;
  }
  static char path[room], out[room];
  const machine_id_status located = machine_id_locate(argv[1], 1, path, sizeof path);
  const machine_id_status status = machine_id_query_beside_module(argv[1], out, sizeof out, 10000);
  printf("located %d %s\nquery %d %s\n", (int)located, path, (int)status, out);
  return fflush(stdout) == 0 ? 0 : 74;
}
