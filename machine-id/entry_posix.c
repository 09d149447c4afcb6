/* SPDX-License-Identifier: MIT
   POSIX: arguments come as the system gives them, taken to be UTF-8. */

#include "machine_id_main.h"

int main(int argc, char** argv) { return machine_id_main(argc, argv); }
