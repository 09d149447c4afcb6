/* SPDX-License-Identifier: MIT
   A stand-in helper that reports how it was started: its arguments and the
   processors its process may run on. Named "hang.exe" it never ends,
   "flood.exe" it writes without end, "silent.exe" it writes nothing. */

#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <string.h>
#include <windows.h>

static int named(const char* argv0, const char* name) {
  const char* slash = strrchr(argv0, '\\');
  const char* forward = strrchr(argv0, '/');
  const char* base = slash > forward ? slash : forward;
  return _stricmp(base != NULL ? base + 1 : argv0, name) == 0;
}

int main(int argc, char** argv) {
  if (named(argv[0], "hang.exe")) {
    for (;;) Sleep(INFINITE);
  }
  if (named(argv[0], "silent.exe")) return 0;
  if (named(argv[0], "flood.exe")) {
    for (;;) fputs("flood ", stdout);
  }
  printf("argc %d", argc);
  for (int i = 1; i < argc; ++i) printf(" %s", argv[i]);
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  printf(" | cpus");
  for (unsigned cpu = 0; cpu < 8 * sizeof process; ++cpu) {
    if (process & ((DWORD_PTR)1 << cpu)) printf(" %u", cpu);
  }
  return 0;
}
