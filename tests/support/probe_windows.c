/* SPDX-License-Identifier: MIT
   A fake helper that reports how it was started: its arguments, the
   processors its process may run on, whether the handle named by
   PROBE_HANDLE is open in it, and its own file. Named "hang.exe" it never
   ends, "flood.exe" it writes without end, "silent.exe" it writes nothing,
   "exit3.exe" it writes a word and exits with status 3,
   "exits-3-silently.exe" only exits so, "nulbyte.exe" it writes text with
   a NUL byte inside, "only-nuls.exe" three NULs, "aborts.exe" it writes and
   aborts, "killed.exe" it writes and is terminated, "write-15.exe" and
   "write-16.exe" that many bytes, "close-and-stay.exe" it writes, closes
   its stdout and never ends, "descendant.exe" it starts hang.exe beside it
   on its own stdout, writes and exits, "stuck.exe" it starts hang.exe so
   and never ends. Its report also says whether it has a console and the
   name of the pipe its stdout is.
   PROBE_PID_FILE, when set, gets its process ID, and its descendant's. */

#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static int named(const char* argv0, const char* name) {
  const char* slash = strrchr(argv0, '\\');
  const char* forward = strrchr(argv0, '/');
  const char* base = slash > forward ? slash : forward;
  return _stricmp(base != NULL ? base + 1 : argv0, name) == 0;
}

static void record_pid(DWORD pid) {
  const char* pid_file = getenv("PROBE_PID_FILE");
  FILE* f = pid_file != NULL ? fopen(pid_file, "a") : NULL;
  if (f == NULL) return;
  fprintf(f, "%lu\n", (unsigned long)pid);
  fclose(f);
}

/* Starts hang.exe from this program's folder with this stdout; 0 if it cannot. */
static int start_descendant(void) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH - 16) return 0;
  wchar_t* folder_end = wcsrchr(path, L'\\');
  if (folder_end == NULL) return 0;
  wcscpy(folder_end + 1, L"hang.exe");
  STARTUPINFOW info;
  ZeroMemory(&info, sizeof info);
  info.cb = sizeof info;
  info.dwFlags = STARTF_USESTDHANDLES;
  info.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  info.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  info.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child;
  if (!CreateProcessW(path, NULL, NULL, NULL, TRUE, 0, NULL, NULL, &info, &child)) return 0;
  record_pid(child.dwProcessId);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return 1;
}

int main(int argc, char** argv) {
  record_pid(GetCurrentProcessId());
  if (named(argv[0], "hang.exe")) {
    for (;;) Sleep(INFINITE);
  }
  if (named(argv[0], "silent.exe")) return 0;
  if (named(argv[0], "flood.exe")) {
    for (;;) fputs("flood ", stdout);
  }
  if (named(argv[0], "exit3.exe")) {
    fputs("word", stdout);
    return 3;
  }
  if (named(argv[0], "exits-3-silently.exe")) return 3;
  if (named(argv[0], "only-nuls.exe")) return fwrite("\0\0\0", 1, 3, stdout) != 3;
  if (named(argv[0], "killed.exe")) {
    fputs("ID", stdout);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 9);
  }
  if (named(argv[0], "close-and-stay.exe")) {
    fputs("id", stdout);
    fflush(stdout);
    CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
    for (;;) Sleep(INFINITE);
  }
  if (named(argv[0], "nulbyte.exe")) {
    fwrite("abc\0def", 1, 7, stdout);
    return 0;
  }
  if (named(argv[0], "aborts.exe")) {
    fputs("PARTIAL-ID", stdout);
    fflush(stdout);
    abort();
  }
  if (named(argv[0], "write-15.exe")) return fputs("0123456789abcde", stdout) < 0;
  if (named(argv[0], "write-16.exe")) return fputs("0123456789abcdef", stdout) < 0;
  if (named(argv[0], "descendant.exe")) {
    if (!start_descendant()) return 1;
    fputs("ID", stdout);
    return 0;
  }
  if (named(argv[0], "stuck.exe")) {
    if (!start_descendant()) return 1;
    for (;;) Sleep(INFINITE);
  }
  printf("argc %d", argc);
  for (int i = 1; i < argc; ++i) printf(" %s", argv[i]);
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  printf(" | cpus");
  for (unsigned cpu = 0; cpu < 8 * sizeof process; ++cpu) {
    if (process & ((DWORD_PTR)1 << cpu)) printf(" %u", cpu);
  }
  const char* handle = getenv("PROBE_HANDLE");
  if (handle != NULL) {
    DWORD flags = 0;
    const HANDLE h = (HANDLE)(UINT_PTR)strtoul(handle, NULL, 10);
    printf(" | handle %s", GetHandleInformation(h, &flags) ? "open" : "not open");
  }
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
  printf(" | console %s",
         console == INVALID_HANDLE_VALUE && GetConsoleWindow() == NULL ? "none" : "attached");
  if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
  union {
    FILE_NAME_INFO info;
    char bytes[sizeof(FILE_NAME_INFO) + 2 * MAX_PATH];
  } pipe;
  char pipe_name[3 * MAX_PATH];
  if (GetFileInformationByHandleEx(GetStdHandle(STD_OUTPUT_HANDLE), FileNameInfo, &pipe,
                                   sizeof pipe) &&
      pipe.info.FileNameLength < 2 * MAX_PATH) {
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, pipe.info.FileName, (int)(pipe.info.FileNameLength / 2),
                            pipe_name, sizeof pipe_name - 1, NULL, NULL);
    pipe_name[n > 0 ? n : 0] = '\0';
    printf(" | pipe %s", pipe_name);
  }
  wchar_t self[MAX_PATH];
  char utf8[3 * MAX_PATH];
  const DWORD n = GetModuleFileNameW(NULL, self, MAX_PATH);
  if (n > 0 && n < MAX_PATH &&
      WideCharToMultiByte(CP_UTF8, 0, self, -1, utf8, sizeof utf8, NULL, NULL) > 0) {
    printf(" | exe %s", utf8);
  }
  return 0;
}
