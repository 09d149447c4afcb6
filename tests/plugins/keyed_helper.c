/* SPDX-License-Identifier: MIT
   A fake helper that answers one key alone: started with a challenge
   and the response its key gives, it writes "identifier of KEY_NAME";
   started with any other pair, nothing (a refusal, status 0 as the real
   helpers). KEY_NAME and the key's header are the build's. */

#include <stdio.h>
#include <stdlib.h>

#include "machine_id_caller.h"

int main(int argc, char** argv) {
  if (argc != 3) return 0;
  const long challenge = strtol(argv[1], NULL, 10);
  const long response = strtol(argv[2], NULL, 10);
  if (challenge < INT32_MIN || challenge > INT32_MAX) return 0;
  if (response == machine_id_response((int32_t)challenge)) printf("identifier of %s", KEY_NAME);
  return 0;
}
