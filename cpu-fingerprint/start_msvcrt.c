/* SPDX-License-Identifier: MIT
   Console start-up for msvcrt.dll alone: the runtime splits the command line,
   main's result goes to exit(), which flushes stdout. In C, where a start-up
   may call main. */

#include <float.h>
#include <stdlib.h>

int main(int argc, char** argv);

struct startup_info {
  int new_mode;
};

enum { console_app = 1, no_wildcards = 0 };

int __cdecl __getmainargs(int* argc, char*** argv, char*** env, int expand_wildcards,
                          struct startup_info* info);
void __cdecl __set_app_type(int type);

/* GCC calls this from main on this target to run constructors; there are none. */
void __main(void) {}

void mainCRTStartup(void) {
  __set_app_type(console_app);
  _controlfp(_PC_53, _MCW_PC);
  int argc = 0;
  char** argv = NULL;
  char** env = NULL;
  struct startup_info info = {0};
  if (__getmainargs(&argc, &argv, &env, no_wildcards, &info) != 0) {
    exit(0); /* no arguments to judge: refuse, silently */
  }
  exit(main(argc, argv));
}
