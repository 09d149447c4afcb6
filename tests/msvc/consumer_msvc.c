/* SPDX-License-Identifier: MIT
   An integrator's program in Visual Studio's ABI, started with no C runtime
   start-up of its own (there is none to link here): writes, a line each,
   the identifier of cpu-fingerprint.exe beside it, read through the
   library with a pair of its own (the formula's header), and the identifier
   consumer_msvc.cpp derives. On a failure, the status's text on stderr and
   the status as exit code. */

#include <string.h>

#include "machine_id_caller.h"
#include "machine_id_query.h"

/* kernel32's, as Windows documents them (no SDK here to declare them). */
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int status);

/* In consumer_msvc.cpp: the derived identifier of the helper beside it. */
machine_id_status consumer_derived(char* out, size_t capacity);

static const char helper[] = "cpu-fingerprint.exe";

/* Writes text and a line ending to the standard handle which. */
static void write_line(unsigned long which, const char* text) {
  unsigned long written = 0;
  void* const out = GetStdHandle(which);
  WriteFile(out, text, (unsigned long)strlen(text), &written, NULL);
  WriteFile(out, "\n", 1, &written, NULL);
}

static unsigned int consumer_run(void) {
  const unsigned long stdout_handle = (unsigned long)-11;
  const unsigned long stderr_handle = (unsigned long)-12;
  int32_t challenge = 0;
  if (!machine_id_fresh_challenge(&challenge)) {
    write_line(stderr_handle, machine_id_status_text(machine_id_no_random));
    return machine_id_no_random;
  }
  char id[4096];
  machine_id_status status = machine_id_query_with(
      helper, challenge, machine_id_response(challenge), id, sizeof id, 10000);
  if (status == machine_id_read) {
    write_line(stdout_handle, id);
    status = consumer_derived(id, sizeof id);
  }
  if (status != machine_id_read) {
    write_line(stderr_handle, machine_id_status_text(status));
    return (unsigned int)status;
  }
  write_line(stdout_handle, id);
  return 0;
}

/* The program's entry point (/entry:consumer_start), in C's convention
   whatever the build's default. */
void __cdecl consumer_start(void) { ExitProcess(consumer_run()); }
