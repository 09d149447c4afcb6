/* SPDX-License-Identifier: MIT
   Windows: the arguments as UTF-16, passed on in UTF-8; stdout and stderr in
   binary mode, so that a line ends in a line feed alone as on every other
   host. */

#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include "machine_id_main.h"

enum { max_arguments = 16, text_capacity = 3 * 32768, usage_status = 64 };

int wmain(int argc, wchar_t** wide) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  static char text[text_capacity];
  static char* argv[max_arguments + 1];
  if (argc > max_arguments) {
    fputs("machine-id: too many arguments\n", stderr);
    return usage_status;
  }
  int used = 0;
  for (int i = 0; i < argc; ++i) {
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text + used, text_capacity - used, NULL, NULL);
    if (n <= 0) {
      fputs("machine-id: an argument does not fit\n", stderr);
      return usage_status;
    }
    argv[i] = text + used;
    used += n;
  }
  argv[argc] = NULL;
  return machine_id_main(argc, argv);
}
