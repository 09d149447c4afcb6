/* SPDX-License-Identifier: MIT
   POSIX: arguments come as the system gives them, taken to be UTF-8. */

#include <signal.h>

#include "machine_id_main.h"

int main(int argc, char** argv) {
  /* A reader that has gone makes a write fail, which machine-id reports as
     status 74, rather than ending it by SIGPIPE (141 in a shell). The helper
     still starts with every signal at its default. Should this fail, a
     closed pipe ends machine-id by the signal, as it ends most commands. */
  (void)signal(SIGPIPE, SIG_IGN);
  return machine_id_main(argc, argv);
}
