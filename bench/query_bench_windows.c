/* SPDX-License-Identifier: MIT
   The in-process cost of one library call on Windows against the baseline, a
   minimal CreateProcessW caller (anonymous pipe, ReadFile to the end,
   WaitForSingleObject), in interleaved rounds; between them the baseline with
   each thing the library does (or once did) added in turn, to show where
   the time goes.
   First unpinned, then with the process bound to its first processor.
   After it, the derived call against the raw one in interleaved rounds
   (steady state). With --first, only the process's first raw call and its
   first derived call, timed once each, for a run of fresh processes.
   usage: query-bench HELPER-PATH ROUNDS|--first */

#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

#include "machine_id_caller.h"
#include "machine_id_derived.h"
#include "machine_id_query.h"
#include "stats.h"

enum { room = 1024 };

static wchar_t helper[room];
static wchar_t line[room + 32];

/* What the baseline may do besides starting the helper and reading it. */
enum {
  suspended = 1,   /* created suspended, then resumed */
  bound = 2,       /* bound to the first processor while suspended */
  handle_list = 4, /* only the pipe and NUL inherited, through an attribute list */
  job = 8,         /* in a kill-on-close job object, assigned while suspended */
  named_pipe = 16, /* an overlapped named pipe, waited on with the process */
  polled = 32,     /* PeekNamedPipe and a 10 ms WaitForSingleObject in turn */
  no_window = 64,  /* CREATE_NO_WINDOW: a console of its own, with no window */
  detached = 128   /* DETACHED_PROCESS: no console at all, as the library starts it */
};

static double now_us(void) {
  static LARGE_INTEGER frequency;
  LARGE_INTEGER t;
  if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&t);
  return (double)t.QuadPart * 1e6 / (double)frequency.QuadPart;
}

static int open_pipe(int flags, HANDLE* read_end, HANDLE* write_end) {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, NULL, TRUE};
  if (!(flags & named_pipe)) {
    return CreatePipe(read_end, write_end, &inheritable, 0) &&
           SetHandleInformation(*read_end, HANDLE_FLAG_INHERIT, 0);
  }
  static LONG calls = 0;
  wchar_t name[64];
  swprintf(name, 64, L"\\\\.\\pipe\\query-bench-%lu-%ld", GetCurrentProcessId(),
           InterlockedIncrement(&calls));
  *read_end = CreateNamedPipeW(
      name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 4096, 0, NULL);
  if (*read_end == INVALID_HANDLE_VALUE) return 0;
  *write_end = CreateFileW(name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, &inheritable,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  return *write_end != INVALID_HANDLE_VALUE;
}

/* Reads the helper's output to its end, the baseline's way or the old polled way. */
static DWORD read_all(int flags, HANDLE read_end, HANDLE process, char* out, DWORD capacity) {
  DWORD filled = 0, got = 0;
  if (flags & polled) {
    for (int ended = 0;;) {
      DWORD waiting = 0;
      if (!PeekNamedPipe(read_end, NULL, 0, NULL, &waiting, NULL)) return filled;
      if (waiting > 0) {
        if (!ReadFile(read_end, out + filled, capacity - filled, &got, NULL)) return filled;
        filled += got;
      } else if (ended) {
        return filled;
      } else {
        ended = WaitForSingleObject(process, 10) == WAIT_OBJECT_0;
      }
    }
  }
  if (flags & named_pipe) {
    OVERLAPPED overlapped;
    ZeroMemory(&overlapped, sizeof overlapped);
    overlapped.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    for (;;) {
      if (!ReadFile(read_end, out + filled, capacity - filled, NULL, &overlapped) &&
          GetLastError() != ERROR_IO_PENDING) {
        break;
      }
      HANDLE ready[2] = {process, overlapped.hEvent};
      const DWORD woke = WaitForMultipleObjects(2, ready, FALSE, INFINITE);
      if (woke == WAIT_OBJECT_0) CancelIoEx(read_end, &overlapped);
      const BOOL done = GetOverlappedResult(read_end, &overlapped, &got, TRUE);
      filled += got;
      if (!done || woke == WAIT_OBJECT_0) break;
    }
    CloseHandle(overlapped.hEvent);
    return filled;
  }
  while (filled < capacity && ReadFile(read_end, out + filled, capacity - filled, &got, NULL) &&
         got > 0) {
    filled += got;
  }
  return filled;
}

static int baseline_with(int flags) {
  HANDLE read_end, write_end;
  if (!open_pipe(flags, &read_end, &write_end)) return 0;
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, NULL, TRUE};
  HANDLE nul = (flags & handle_list) ? CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                                   OPEN_EXISTING, 0, NULL)
                                     : NULL;
  STARTUPINFOEXW info;
  ZeroMemory(&info, sizeof info);
  info.StartupInfo.cb = sizeof info.StartupInfo;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdOutput = write_end;
  DWORD creation = (flags & (suspended | bound | job)) ? CREATE_SUSPENDED : 0;
  if (flags & no_window) creation |= CREATE_NO_WINDOW;
  if (flags & detached) creation |= DETACHED_PROCESS;
  union {
    char bytes[256];
    void* align;
  } storage;
  LPPROC_THREAD_ATTRIBUTE_LIST list = (LPPROC_THREAD_ATTRIBUTE_LIST)storage.bytes;
  HANDLE inherited[2] = {write_end, nul};
  if (flags & handle_list) {
    SIZE_T size = sizeof storage.bytes;
    InitializeProcThreadAttributeList(list, 1, 0, &size);
    UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                              sizeof inherited, NULL, NULL);
    info.StartupInfo.cb = sizeof info;
    info.StartupInfo.hStdInput = nul;
    info.StartupInfo.hStdError = nul;
    info.lpAttributeList = list;
    creation |= EXTENDED_STARTUPINFO_PRESENT;
  }
  HANDLE job_object = NULL;
  if (flags & job) {
    job_object = CreateJobObjectW(NULL, NULL);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    ZeroMemory(&limits, sizeof limits);
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job_object, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  PROCESS_INFORMATION child;
  const BOOL created = CreateProcessW(helper, line, NULL, NULL, TRUE, creation, NULL, NULL,
                                      &info.StartupInfo, &child);
  if (flags & handle_list) DeleteProcThreadAttributeList(list);
  CloseHandle(write_end);
  if (nul != NULL) CloseHandle(nul);
  DWORD filled = 0;
  if (created) {
    if (flags & job) AssignProcessToJobObject(job_object, child.hProcess);
    if (flags & bound) {
      DWORD_PTR allowed = 0, system = 0;
      GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system);
      SetProcessAffinityMask(child.hProcess, allowed & (~allowed + 1u));
    }
    if (creation & CREATE_SUSPENDED) ResumeThread(child.hThread);
    char out[room];
    filled = read_all(flags, read_end, child.hProcess, out, sizeof out);
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  if (job_object != NULL) CloseHandle(job_object);
  CloseHandle(read_end);
  return created && filled > 0;
}

static int baseline_call(void) { return baseline_with(0); }
static int baseline_suspended(void) { return baseline_with(suspended); }
static int baseline_bound(void) { return baseline_with(suspended | bound); }
static int baseline_handle_list(void) { return baseline_with(suspended | bound | handle_list); }
static int baseline_job(void) { return baseline_with(suspended | bound | handle_list | job); }
static int baseline_named_pipe(void) { return baseline_with(named_pipe); }
static int baseline_polled(void) { return baseline_with(polled); }
static int baseline_no_window(void) { return baseline_with(no_window); }
static int baseline_detached(void) { return baseline_with(detached); }
static int library_call(void) {
  char out[room];
  return machine_id_query_w(helper, out, sizeof out, 10000) == machine_id_read;
}
static int derived_call(void) {
  static const char app[] = "com.example.licence-server";
  char out[machine_id_derived_capacity];
  return machine_id_query_derived_w(helper, app, sizeof app - 1, out, sizeof out, 10000) ==
         machine_id_read;
}
/* The process's first raw call and then its first derived one (the first
   use of CNG's HMAC), each timed once: microseconds of each on one line. */
static int first_calls(void) {
  double start = now_us();
  if (!library_call()) return 1;
  const double raw = now_us() - start;
  start = now_us();
  if (!derived_call()) return 1;
  return printf("%.0f %.0f\n", raw, now_us() - start) < 0;
}
static int fresh_challenge(void) {
  int32_t challenge = 0;
  return machine_id_fresh_challenge(&challenge);
}

int wmain(int argc, wchar_t** argv) {
  int32_t challenge = 0;
  const int first_only = argc == 3 && wcscmp(argv[2], L"--first") == 0;
  if (argc != 3 || !machine_id_fresh_challenge(&challenge)) {
    fputs("usage: query-bench HELPER-PATH ROUNDS|--first\n", stderr);
    return 2;
  }
  wcsncpy(helper, argv[1], room - 1);
  swprintf(line, room + 32, L"\"%ls\" %ld %ld", helper, (long)challenge,
           (long)machine_id_response(challenge));
  const int rounds = _wtoi(argv[2]);
  _setmode(_fileno(stdout), _O_BINARY);
  if (first_only) return first_calls();
  const bench_call calls[] = {
      {"baseline: CreateProcessW, ReadFile, WaitForSingleObject", baseline_call},
      {"baseline, started suspended", baseline_suspended},
      {"baseline, suspended and bound to one processor (the library before)", baseline_bound},
      {"baseline, suspended, bound, handle list", baseline_handle_list},
      {"baseline, suspended, bound, handle list, job object", baseline_job},
      {"baseline, overlapped named pipe waited on with the process", baseline_named_pipe},
      {"baseline, read by PeekNamedPipe and 10 ms waits", baseline_polled},
      {"baseline, CREATE_NO_WINDOW", baseline_no_window},
      {"baseline, DETACHED_PROCESS", baseline_detached},
      {"machine_id_query_w", library_call},
      {"machine_id_fresh_challenge alone (BCryptGenRandom)", fresh_challenge},
  };
  const int count = (int)(sizeof calls / sizeof calls[0]);
  for (int pinned = 0; pinned < 2; ++pinned) {
    if (pinned) {
      DWORD_PTR allowed = 0, system = 0;
      GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system);
      SetProcessAffinityMask(GetCurrentProcess(), allowed & (~allowed + 1u));
    }
    printf("\n%s, %d interleaved rounds\n\n", pinned ? "Pinned to one processor" : "Unpinned",
           rounds);
    puts("| call | median µs | × baseline (median) | × baseline (quartiles) | × baseline (p90) |");
    puts("|---|---:|---:|---:|---:|");
    if (!bench_run(calls, count, rounds, now_us)) return 1;
  }
  const bench_call derived[] = {{"machine_id_query_w (the baseline here)", library_call},
                                {"machine_id_query_derived_w", derived_call}};
  printf("\nThe derived call against the raw one, steady state, pinned, %d interleaved rounds\n\n",
         rounds);
  puts("| call | median µs | × baseline (median) | × baseline (quartiles) | × baseline (p90) |");
  puts("|---|---:|---:|---:|---:|");
  return bench_run(derived, 2, rounds, now_us) ? 0 : 1;
}
