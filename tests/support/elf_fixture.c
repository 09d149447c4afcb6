/* SPDX-License-Identifier: MIT
   A program with a buffer on its stack, for the hardening check's fixtures:
   copies its first argument into the buffer and prints it. */

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  char line[64] = {0};
  if (argc > 1) {
    strncpy(line, argv[1], sizeof line - 1);
  }
  return puts(line) < 0;
}
