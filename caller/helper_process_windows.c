/* SPDX-License-Identifier: MIT
   Windows: CreateProcessW on a suspended helper, bound to one processor
   before it runs; its stdout on an anonymous pipe, read against a deadline. */

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <bcrypt.h>

#include "helper_process.h"

/* Room for the helper's path in UTF-16, and for the command line: the path in
   quotes and two decimals of at most 11 characters. Kept on the stack. */
enum { path_capacity = 4096, line_capacity = path_capacity + 2 + 2 * 12 };

int helper_random_bytes(void* out, size_t size) {
  return size <= 0xFFFFFFFFu &&
         BCryptGenRandom(NULL, (PUCHAR)out, (ULONG)size, BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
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

static DWORD_PTR lowest(DWORD_PTR mask) { return mask & (~mask + 1u); }

/* Binds the suspended child to the first processor the caller may use, in
   processor group 0 on a system with several groups. */
static int bind_to_one_processor(HANDLE process, HANDLE thread) {
  DWORD_PTR allowed = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system) || allowed == 0) return 0;
  if (GetActiveProcessorGroupCount() > 1) {
    GROUP_AFFINITY current, first;
    if (!GetThreadGroupAffinity(GetCurrentThread(), &current)) return 0;
    ZeroMemory(&first, sizeof first);
    first.Group = 0;
    first.Mask = current.Group == 0 ? lowest(current.Mask) : 1u;
    return SetThreadGroupAffinity(thread, &first, NULL) != 0;
  }
  return SetProcessAffinityMask(process, lowest(allowed)) != 0;
}

/* Starts the helper suspended with stdout on write_end, stdin and stderr on
   nul, and only those two handles inherited. */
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
                     CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, NULL,
                     NULL, &info.StartupInfo, started);
  DeleteProcThreadAttributeList(list);
  return created;
}

/* Starts the helper bound and running; 0, nothing left, if it cannot. */
static int start(const char* helper, const char* challenge, const char* response,
                 HANDLE write_end, HANDLE* process) {
  wchar_t path[path_capacity], line[line_capacity];
  int started = 0;
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, NULL, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inheritable, OPEN_EXISTING, 0, NULL);
  PROCESS_INFORMATION child;
  if (nul != INVALID_HANDLE_VALUE &&
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, helper, -1, path, path_capacity) > 0 &&
      command_line(path, challenge, response, line) &&
      create(path, line, write_end, nul, &child)) {
    started = bind_to_one_processor(child.hProcess, child.hThread) &&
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

static DWORD ms_until(ULONGLONG deadline) {
  const ULONGLONG now = GetTickCount64();
  return now >= deadline ? 0 : (DWORD)(deadline - now < INFINITE ? deadline - now : INFINITE - 1);
}

machine_id_status helper_run(const char* helper, const char* challenge, const char* response,
                             char* out, size_t capacity, uint32_t timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, NULL, TRUE};
  HANDLE read_end, write_end;
  if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return machine_id_not_started;
  HANDLE process = NULL;
  const int started = SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0) &&
                      start(helper, challenge, response, write_end, &process);
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    return machine_id_not_started;
  }

  machine_id_status status = machine_id_read;
  size_t filled = 0;
  int ended = 0;
  for (;;) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(read_end, NULL, 0, NULL, &waiting, NULL)) break; /* every writer gone */
    if (waiting > 0) {
      if (filled == capacity - 1) {
        status = machine_id_too_long;
        break;
      }
      const size_t room = capacity - 1 - filled;
      DWORD got = 0;
      if (!ReadFile(read_end, out + filled, waiting < room ? waiting : (DWORD)room, &got, NULL)) break;
      filled += got;
      continue;
    }
    /* What a helper that has ended wrote is all in the pipe by now; a
       process it started may hold the pipe open, but is not waited for. */
    if (ended) break;
    const DWORD left = ms_until(deadline);
    if (left == 0) {
      status = machine_id_timed_out;
      break;
    }
    const DWORD woke = WaitForSingleObject(process, left < 10 ? left : 10);
    if (woke == WAIT_OBJECT_0) {
      ended = 1;
    } else if (woke != WAIT_TIMEOUT) {
      status = machine_id_timed_out; /* no way left to wait */
      break;
    }
  }
  CloseHandle(read_end);
  if (status == machine_id_read && WaitForSingleObject(process, ms_until(deadline)) != WAIT_OBJECT_0) {
    status = machine_id_timed_out;
  }
  if (status != machine_id_read) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    out[0] = '\0';
  } else {
    out[filled] = '\0';
  }
  CloseHandle(process);
  if (status == machine_id_read && filled == 0) return machine_id_refused;
  return status;
}
