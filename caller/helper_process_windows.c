/* SPDX-License-Identifier: MIT
   Windows: the helper, as the query found it (lookup_windows.c), started suspended by
   CreateProcessW, bound as machine_id_kinds_bind rules and put in a job object
   before it runs; its stdout on an overlapped named pipe, waited on together with the
   process against the deadline; the job, and all that runs in it, ends with
   the call. */

#define WIN32_LEAN_AND_MEAN
#include <string.h>
#include <windows.h>

#include "helper_process.h"
#include "processor_kinds.h"
#include "random_source.h"

/* Room for the command line: the helper's path (call_storage.h) in
   quotes and two decimals of at most 11 characters. Kept on the stack. */
enum { line_capacity = machine_id_wide_path_units + 2 + 2 * 12 };

/* Room for the pipe's name: the prefix, the process ID in 8 hex digits and
   128 random bits in 32. */
enum { pipe_name_bytes = 16, pipe_name_capacity = 64 };

static size_t wide_length(const wchar_t* text) {
  size_t n = 0;
  while (text[n] != L'\0') ++n;
  return n;
}

/* The command line msvcrt splits back into the path and the two arguments:
   the path in quotes, which in the program name end at the next quote with
   no escapes, and the decimals bare. 0 if it does not fit or cannot be
   quoted (Windows names hold no quote). */
static int command_line(const wchar_t* path, const char* challenge, const char* response,
                        wchar_t* line) {
  size_t at = 0;
  line[at++] = L'"';
  for (const wchar_t* p = path; *p != L'\0'; ++p) {
    if (*p == L'"' || at + 1 >= line_capacity) return 0;
    line[at++] = *p;
  }
  line[at++] = L'"';
  const char* const arguments[] = {challenge, response};
  for (int i = 0; i < 2; ++i) {
    if (at + 1 >= line_capacity) return 0;
    line[at++] = L' ';
    for (const char* c = arguments[i]; *c != '\0'; ++c) {
      if (at + 1 >= line_capacity) return 0;
      line[at++] = (wchar_t)*c;
    }
  }
  line[at] = L'\0';
  return 1;
}

static void append_hex(wchar_t* name, size_t* at, DWORD value) {
  for (int shift = 28; shift >= 0; shift -= 4) {
    name[(*at)++] = L"0123456789abcdef"[(value >> shift) & 0xFu];
  }
}

/* Whether the pipe's one instance is read_end: one made before ours under
   the same name would take the client end. (Not every system refuses the
   name to FILE_FLAG_FIRST_PIPE_INSTANCE; none adds an instance past ours,
   the first, which allows one.) */
static int only_instance(HANDLE read_end) {
  DWORD instances = 0;
  return GetNamedPipeHandleStateW(read_end, NULL, &instances, NULL, NULL, NULL, 0) &&
         instances == 1;
}

/* A pipe from the helper: the read end overlapped and not inheritable, the
   write end inheritable. The name is this call's own, with 128 random bits
   that no other process can guess ahead and take; an instance of it already
   there (FILE_FLAG_FIRST_PIPE_INSTANCE, and the count of instances), or a
   client in before us (one instance only), makes the next try take another. */
static int open_pipe(HANDLE* read_end, HANDLE* write_end) {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, NULL, TRUE};
  for (int attempt = 0; attempt < 4; ++attempt) {
    wchar_t name[pipe_name_capacity] = L"\\\\.\\pipe\\machine-id-";
    size_t at = wide_length(name);
    append_hex(name, &at, GetCurrentProcessId());
    name[at++] = L'-';
    unsigned char random[pipe_name_bytes];
    if (!machine_id_random_source_fill(random, sizeof random)) return 0;
    for (size_t i = 0; i < sizeof random; i += 4) {
      append_hex(name, &at,
                 (DWORD)random[i] << 24 | (DWORD)random[i + 1] << 16 | (DWORD)random[i + 2] << 8 |
                     random[i + 3]);
    }
    name[at] = L'\0';
    *read_end = CreateNamedPipeW(
        name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 4096, 0,
        NULL);
    if (*read_end == INVALID_HANDLE_VALUE) continue;
    if (only_instance(*read_end)) {
      *write_end = CreateFileW(name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, &inheritable,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
      if (*write_end != INVALID_HANDLE_VALUE) return 1;
    }
    CloseHandle(*read_end);
  }
  return 0;
}

/* A job whose processes all end when its last handle closes; NULL if none. */
static HANDLE kill_on_close_job(void) {
  HANDLE job = CreateJobObjectW(NULL, NULL);
  if (job == NULL) return NULL;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
  ZeroMemory(&limits, sizeof limits);
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    return job;
  }
  CloseHandle(job);
  return NULL;
}

/* The suspended child to bind, and whether the system has more than one
   processor group, where a thread is bound within one group. */
typedef struct child_binding {
  HANDLE process, thread;
  int groups;
} child_binding;

/* What the caller's job confines it to, which alone the rule reads. */
static int read_binding(void* context, machine_id_cpu_set* confined, machine_id_cpu_set* own) {
  (void)context;
  (void)own;
  machine_id_job_confinement(confined);
  return 1;
}

/* Binds the child to chosen's processors in the group of the lowest of them. */
static int bind_child(void* context, const machine_id_cpu_set* chosen) {
  const child_binding* child = context;
  WORD group = 0;
  while (chosen->bits[group] == 0) ++group;
  if (child->groups) {
    GROUP_AFFINITY affinity;
    ZeroMemory(&affinity, sizeof affinity);
    affinity.Group = group;
    affinity.Mask = (KAFFINITY)chosen->bits[group];
    return SetThreadGroupAffinity(child->thread, &affinity, NULL) != 0;
  }
  return SetProcessAffinityMask(child->process, (DWORD_PTR)chosen->bits[0]) != 0;
}

/* Binds the suspended child as machine_id_kinds_bind rules; 0 where that
   fails the start. */
static int bind_to_processor_kind(HANDLE process, HANDLE thread) {
  child_binding child = {process, thread, GetActiveProcessorGroupCount() > 1};
  const machine_id_binder binder = {read_binding, bind_child, &child};
  return machine_id_kinds_bind(machine_id_kinds_of_system(), &binder);
}

/* Starts the helper suspended with stdout on write_end, stdin and stderr on
   nul, and only those two handles inherited. Detached: with no console of
   its own, which would cost a console host process per call (and, with
   CREATE_NO_WINDOW, most of the call's time), nor the caller's. */
static int create(const wchar_t* path, wchar_t* line, HANDLE write_end, HANDLE nul,
                  PROCESS_INFORMATION* started) {
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(NULL, 1, 0, &size);
  union {
    char bytes[256];
    void* align;
  } storage;
  if (size == 0 || size > sizeof storage.bytes) return 0;
  LPPROC_THREAD_ATTRIBUTE_LIST list = (LPPROC_THREAD_ATTRIBUTE_LIST)storage.bytes;
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return 0;
  HANDLE inherited[2] = {write_end, nul};
  STARTUPINFOEXW info;
  ZeroMemory(&info, sizeof info);
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = nul;
  info.StartupInfo.hStdOutput = write_end;
  info.StartupInfo.hStdError = nul;
  info.lpAttributeList = list;
  const int created =
      UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                sizeof inherited, NULL, NULL) &&
      CreateProcessW(path, line, NULL, NULL, TRUE,
                     CREATE_SUSPENDED | DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT, NULL, NULL,
                     &info.StartupInfo, started);
  DeleteProcThreadAttributeList(list);
  return created;
}

/* Starts the helper bound, in job when the system lets it, and running; 0,
   nothing left, if it cannot. */
static int start(const wchar_t* path, const char* challenge, const char* response, HANDLE write_end,
                 HANDLE job, HANDLE* process) {
  wchar_t line[line_capacity];
  int started = 0;
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, NULL, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inheritable, OPEN_EXISTING, 0, NULL);
  PROCESS_INFORMATION child;
  if (nul != INVALID_HANDLE_VALUE && command_line(path, challenge, response, line) &&
      create(path, line, write_end, nul, &child)) {
    /* A system that refuses a job inside the caller's own goes on without. */
    if (job != NULL) (void)AssignProcessToJobObject(job, child.hProcess);
    started = bind_to_processor_kind(child.hProcess, child.hThread) &&
              ResumeThread(child.hThread) != (DWORD)-1;
    if (started) {
      *process = child.hProcess;
    } else {
      TerminateProcess(child.hProcess, 1);
      WaitForSingleObject(child.hProcess, INFINITE);
      CloseHandle(child.hProcess);
    }
    CloseHandle(child.hThread);
  }
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  return started;
}

uint64_t machine_id_helper_clock_ms(void) { return GetTickCount64(); }

static DWORD ms_until(ULONGLONG deadline) {
  const ULONGLONG now = machine_id_helper_clock_ms();
  return now >= deadline ? 0 : (DWORD)(deadline - now < INFINITE ? deadline - now : INFINITE - 1);
}

/* The helper's output as it is read: one overlapped read at a time. */
typedef struct reader {
  HANDLE pipe;
  OVERLAPPED overlapped;
  char* out;
  size_t capacity;
  size_t filled;
  char extra; /* the byte that shows there is more than fits */
  int pending;
} reader;

typedef enum read_result { read_more, read_waiting, read_end, read_full } read_result;

/* Counts what a finished read brought. */
static read_result took(reader* r, DWORD got) {
  if (got > 0 && r->filled == r->capacity - 1) return read_full;
  r->filled += got;
  return read_more;
}

/* Starts a read; read_waiting while it is pending. */
static read_result read_some(reader* r) {
  const int full = r->filled == r->capacity - 1;
  const size_t room = r->capacity - 1 - r->filled;
  DWORD got = 0;
  if (ReadFile(r->pipe, full ? &r->extra : r->out + r->filled,
               full ? 1u : (room < 65536u ? (DWORD)room : 65536u), NULL, &r->overlapped)) {
    return GetOverlappedResult(r->pipe, &r->overlapped, &got, FALSE) ? took(r, got) : read_end;
  }
  if (GetLastError() != ERROR_IO_PENDING) return read_end; /* every writer gone */
  r->pending = 1;
  return read_waiting;
}

/* Ends the pending read, if any, keeping what it brought. */
static read_result settle(reader* r, int cancel) {
  if (!r->pending) return read_more;
  if (cancel) CancelIoEx(r->pipe, &r->overlapped);
  r->pending = 0;
  DWORD got = 0;
  if (GetOverlappedResult(r->pipe, &r->overlapped, &got, TRUE)) return took(r, got);
  return GetLastError() == ERROR_OPERATION_ABORTED ? took(r, got) : read_end;
}

/* Once the helper has ended: reads what the pipe still holds, and no more. */
static read_result drain(reader* r) {
  read_result result = settle(r, 1);
  while (result == read_more) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(r->pipe, NULL, 0, NULL, &waiting, NULL) || waiting == 0) return read_end;
    result = read_some(r);
    if (result == read_waiting) result = settle(r, 0);
  }
  return result;
}

/* Reads the helper's output until the helper has ended or the deadline. */
static machine_id_status read_output(reader* r, HANDLE process, ULONGLONG deadline) {
  HANDLE ready[2] = {process, r->overlapped.hEvent};
  int output_ended = 0;
  for (;;) {
    if (!output_ended && !r->pending) {
      const read_result result = read_some(r);
      if (result == read_full) return machine_id_too_long;
      if (result == read_more) continue;
      output_ended = result == read_end;
    }
    const DWORD left = ms_until(deadline);
    if (left == 0) return machine_id_timed_out;
    const DWORD woke = WaitForMultipleObjects(output_ended ? 1 : 2, ready, FALSE, left);
    if (woke == WAIT_OBJECT_0) {
      return drain(r) == read_full ? machine_id_too_long : machine_id_read;
    }
    if (woke == WAIT_OBJECT_0 + 1) {
      const read_result result = settle(r, 0);
      if (result == read_full) return machine_id_too_long;
      output_ended = result == read_end;
    } else if (woke != WAIT_TIMEOUT) {
      return machine_id_timed_out; /* no way left to wait */
    }
  }
}

machine_id_helper_outcome machine_id_helper_run(helper_name file, const char* challenge,
                                                const char* response, char* out, size_t capacity,
                                                uint64_t deadline_ms) {
  machine_id_helper_outcome outcome = {machine_id_not_started, 0, 0, 0};
  reader r;
  ZeroMemory(&r, sizeof r);
  r.out = out;
  r.capacity = capacity;
  HANDLE write_end = INVALID_HANDLE_VALUE;
  if (!open_pipe(&r.pipe, &write_end)) return outcome;
  r.overlapped.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
  HANDLE job = kill_on_close_job();
  HANDLE process = NULL;
  const int started = r.overlapped.hEvent != NULL &&
                      start(file.wide, challenge, response, write_end, job, &process);
  CloseHandle(write_end);

  if (started) {
    outcome.status = read_output(&r, process, deadline_ms);
    /* A read still pending (a timed-out call) is cancelled and waited for
       here: on Windows it would otherwise complete later, into out and r,
       after the return. Wine cancels it when the pipe is closed, so no test
       under Wine can miss this; see check_failures in
       tests/library/query_check_windows.c. */
    settle(&r, 1);
    if (outcome.status != machine_id_read) TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    DWORD code = 1;
    outcome.exited_0 = GetExitCodeProcess(process, &code) && code == 0;
    CloseHandle(process);
  }
  if (job != NULL) CloseHandle(job); /* ends whatever the helper started */
  if (r.overlapped.hEvent != NULL) CloseHandle(r.overlapped.hEvent);
  CloseHandle(r.pipe);
  outcome.filled = r.filled;
  return outcome;
}

machine_id_held_off machine_id_helper_hold_off(void) {
  const machine_id_held_off nothing = {0};
  return nothing;
}

void machine_id_helper_give_back(machine_id_held_off held) { (void)held; }
