/* SPDX-License-Identifier: MIT
   The library's Windows half with a random source of this program's
   own in place of the system's, so that the pipe's name is known ahead: a
   pipe of that name made first by someone else is not the call's. The probe
   is the one beside this program. Prints each failed check; exits 1 if any
   failed. */

#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "machine_id_query.h"
#include "random_source.h"
#include "self_check.h"

enum { name_bytes = 16, name_room = 64, report_room = 2048 };

/* Each fill gives the bytes first, first + 1, ...; when advancing, the next
   fill starts where this one ended. */
static unsigned char first;
static int advancing;

int machine_id_random_source_fill(void* out, size_t size) {
  unsigned char* const bytes = out;
  for (size_t i = 0; i < size; ++i) bytes[i] = (unsigned char)(first + i);
  if (advancing) first = (unsigned char)(first + size);
  return 1;
}

/* The name the call takes from the fill that starts at start, without the
   "\\.\pipe" of its path when bare is set (as the probe reports it). */
static void pipe_name(unsigned char start, int bare, wchar_t name[name_room]) {
  int at = swprintf(name, name_room, L"%ls\\machine-id-%08lx-", bare ? L"" : L"\\\\.\\pipe",
                    (unsigned long)GetCurrentProcessId());
  for (int i = 0; i < name_bytes; ++i) {
    at += swprintf(name + at, name_room - at, L"%02x", (unsigned)(unsigned char)(start + i));
  }
}

typedef struct planted_case {
  const char* what;
  int advancing;
  machine_id_status expected;
  unsigned char reported; /* the start of the fill whose name the probe reports */
} planted_case;

int wmain(void) {
  /* The first name is taken: the call goes on with the next; when every
     name it draws is that one, it starts nothing. */
  const planted_case cases[] = {
      {"the next name after a taken one", 1, machine_id_read, name_bytes},
      {"the same taken name every time", 0, machine_id_not_started, 0},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const planted_case* t = &cases[i];
    wchar_t taken[name_room];
    pipe_name(0, 0, taken);
    HANDLE planted = CreateNamedPipeW(taken, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                      PIPE_UNLIMITED_INSTANCES, 0, 4096, 0, NULL);
    if (planted == INVALID_HANDLE_VALUE) {
      check(0, "a pipe of the call's name made first", t->what);
      continue;
    }
    first = 0;
    advancing = t->advancing;
    char out[report_room] = "?";
    const machine_id_status status =
        machine_id_query_with_w(L"probe-helper.exe", 1, 2, out, sizeof out, 10000);
    DWORD waiting = 0;
    const int planted_got_data =
        PeekNamedPipe(planted, NULL, 0, NULL, &waiting, NULL) && waiting > 0;
    CloseHandle(planted);

    wchar_t wide[name_room];
    char expected[name_room + 16];
    pipe_name(t->reported, 1, wide);
    snprintf(expected, sizeof expected, " | pipe %ls |", wide);
    char detail[report_room + 64];
    snprintf(detail, sizeof detail, "status %d, out \"%s\"", (int)status, out);
    check(status == t->expected, t->what, detail);
    check(!planted_got_data, "the helper writes nothing to the pipe made first", t->what);
    if (t->expected == machine_id_read) {
      check(strncmp(out, "argc 3 1 2 ", 11) == 0 && strstr(out, expected) != NULL,
            "the helper's stdout is the call's own pipe", detail);
    }
  }
  printf("%d failed\n", checks_failed());
  return checks_failed() == 0 ? 0 : 1;
}
