/* SPDX-License-Identifier: MIT
   The library's Windows half in the caller's own process, as a
   self-checking program (the Windows tree has no test framework): the
   probe beside this program under the names that choose its behaviour,
   copied into a scratch folder (argv[1]), a planted program in the working
   directory, a folder with a non-ASCII name, an inheritable handle of the
   caller's. Prints each failed check; exits 1 if any failed. */

#define WIN32_LEAN_AND_MEAN
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "failure_cases.h"
#include "machine_id_caller.h"
#include "machine_id_query.h"
#include "processor_kinds.h"
#include "self_check.h"

enum { path_room = 1024 };

static wchar_t scratch[path_room]; /* the folder the probes are copied to */
static wchar_t beside[path_room];  /* this program's folder */

static void join(wchar_t* out, const wchar_t* folder, const wchar_t* name) {
  swprintf(out, path_room, L"%ls\\%ls", folder, name);
}

static void to_utf8(const wchar_t* wide, char* out, int room) {
  if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, room, NULL, NULL) <= 0) out[0] = '\0';
}

/* The processes a pid file lists have all ended (giving them a moment);
   those still running are ended here, so that none holds the test's output
   open. */
static int all_ended(const wchar_t* pid_file) {
  FILE* f = _wfopen(pid_file, L"r");
  int ended = 1;
  for (unsigned long pid; f != NULL && fscanf(f, "%lu", &pid) == 1;) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, (DWORD)pid);
    if (process == NULL) continue;
    if (WaitForSingleObject(process, 5000) != WAIT_OBJECT_0) {
      ended = 0;
      TerminateProcess(process, 1);
    }
    CloseHandle(process);
  }
  if (f != NULL) fclose(f);
  return ended;
}

/* A call made on a thread of its own, so that one that never returns fails
   in seconds. */
typedef struct bounded_call {
  const wchar_t* helper;
  char* out;
  size_t capacity;
  uint32_t timeout_ms;
  machine_id_status status;
} bounded_call;

static DWORD WINAPI make_call(void* argument) {
  bounded_call* const c = argument;
  c->status = machine_id_query_w(c->helper, c->out, c->capacity, c->timeout_ms);
  return 0;
}

/* machine_id_query_w, which must return within its timeout and 5 s more;
   one that does not is a failed check, and what pid_file lists is ended to
   free it. */
static machine_id_status bounded_query(const wchar_t* helper, char* out, size_t capacity,
                                       uint32_t timeout_ms, const wchar_t* pid_file) {
  bounded_call c = {helper, out, capacity, timeout_ms, machine_id_failed};
  HANDLE thread = CreateThread(NULL, 0, make_call, &c, 0, NULL);
  if (thread == NULL) {
    check(0, "a thread for the call", NULL);
    return machine_id_failed;
  }
  char name[path_room];
  to_utf8(helper, name, sizeof name);
  if (WaitForSingleObject(thread, timeout_ms + 5000) != WAIT_OBJECT_0) {
    check(0, "the call returns within its timeout", name);
    if (pid_file != NULL) all_ended(pid_file);
    if (WaitForSingleObject(thread, 10000) != WAIT_OBJECT_0) {
      fprintf(stderr, "FAILED: the call never returns [%s]\n", name);
      ExitProcess(1);
    }
  }
  CloseHandle(thread);
  return c.status;
}

/* Handles open in this process, found one by one (GetProcessHandleCount
   counts none under Wine). */
static int open_handles(void) {
  int n = 0;
  DWORD flags = 0;
  for (UINT_PTR h = 4; h < 0x10000; h += 4) n += GetHandleInformation((HANDLE)h, &flags) != 0;
  return n;
}

/* The library's room for a path, in UTF-16 units with the NUL (as Linux's
   PATH_MAX). */
enum { library_path_room = 4096 };

/* A path into the scratch folder of length units (at most 5000). */
static const wchar_t* path_of_length(size_t length) {
  static wchar_t path[5000 + 1];
  size_t at = (size_t)swprintf(path, length + 1, L"%ls\\", scratch);
  while (at < length) path[at++] = L'p';
  path[length] = L'\0';
  return path;
}

/* The timed-out cases here leave the call's last read pending when its
   deadline passes. On Windows that read must be cancelled and waited for
   before the call returns (the settle in helper_process_windows.c's run),
   or it completes later into out and the call's own memory: a check would
   fill out with '?' again after the call, let a process outside the job
   write into the pipe, and find out unchanged. Wine cancels the read when
   the pipe is closed, so under Wine that check cannot fail: it belongs to
   a run on real Windows. */
static void check_failures(void) {
  for (size_t i = 0; i < sizeof failure_cases / sizeof failure_cases[0]; ++i) {
    const failure_case* t = &failure_cases[i];
    if (!(t->platforms & on_windows)) continue;
    wchar_t named[path_room], name[path_room], pid_file[path_room];
    const wchar_t* helper = named;
    if (t->path == path_just_fitting) {
      helper = path_of_length(library_path_room - 1);
    } else if (t->path == path_not_fitting) {
      helper = path_of_length(library_path_room);
    } else {
      wchar_t file[path_room];
      if (MultiByteToWideChar(CP_UTF8, 0, t->helper, -1, name, path_room) <= 0) name[0] = L'\0';
      swprintf(file, path_room, L"%ls.exe", name);
      join(named, scratch, file);
    }
    if (MultiByteToWideChar(CP_UTF8, 0, t->name, -1, name, path_room) <= 0) name[0] = L'\0';
    swprintf(pid_file, path_room, L"%ls\\%ls.pid", scratch, name);
    DeleteFileW(pid_file); /* a scratch folder's earlier run listed other processes */
    SetEnvironmentVariableW(L"PROBE_PID_FILE", pid_file);
    char out[64];
    memset(out, '?', sizeof out);
    const machine_id_status status =
        bounded_query(helper, out, t->capacity, t->timeout_ms, pid_file);
    SetEnvironmentVariableW(L"PROBE_PID_FILE", NULL);
    char detail[2 * path_room];
    snprintf(detail, sizeof detail, "%s: status %d (%s), out \"%.60s\"", t->name, (int)status,
             machine_id_status_text(status), out);
    check(status == t->expected && strcmp(out, t->out) == 0, "each failure as what it is", detail);
    check(all_ended(pid_file), "nothing it started outlives the call", t->name);
  }
}

static void check_arguments(void) {
  wchar_t probe[path_room], pid_file[path_room];
  join(probe, scratch, L"probe.exe");
  join(pid_file, scratch, L"arguments.pid");
  SetEnvironmentVariableW(L"PROBE_PID_FILE", pid_file);
  char out[16] = "?";
  check(machine_id_query_w(probe, NULL, 16, 10000) == machine_id_bad_argument, "NULL buffer", NULL);
  check(machine_id_query_w(probe, out, 0, 10000) == machine_id_bad_argument && out[0] == '?',
        "buffer of no size, not written", NULL);
  check(
      machine_id_query_w(NULL, out, sizeof out, 10000) == machine_id_bad_argument && out[0] == '\0',
      "NULL helper", NULL);
  check(machine_id_query_w(L"", out, sizeof out, 10000) == machine_id_bad_argument, "empty helper",
        NULL);
  check(machine_id_query(NULL, out, sizeof out, 10000) == machine_id_bad_argument, "NULL UTF-8",
        NULL);
  /* A name that is not UTF-8, through each UTF-8 entry point. */
  const char* const not_utf8 = "probe\xff.exe";
  const struct {
    const char* entry;
    machine_id_status status;
  } narrow[] = {
      {"machine_id_query", machine_id_query(not_utf8, out, sizeof out, 10000)},
      {"machine_id_query_with",
       machine_id_query_with(not_utf8, 7, machine_id_response(7), out, sizeof out, 10000)},
      {"machine_id_query_beside_module",
       machine_id_query_beside_module(not_utf8, out, sizeof out, 10000)},
  };
  for (size_t i = 0; i < sizeof narrow / sizeof narrow[0]; ++i)
    check(narrow[i].status == machine_id_bad_argument, "not UTF-8", narrow[i].entry);
  check(machine_id_query_w(probe, out, sizeof out, 0) == machine_id_timed_out, "timeout 0", NULL);

  /* Beyond the failure table's path that does not fit the library's room:
     longer ones, one in UTF-8, and a bare name that does not fit are bad
     arguments too. */
  static wchar_t long_path[5000 + 1];
  static char long_utf8[5000 + 1];
  const struct {
    size_t length;
    int bare, utf8;
  } lengths[] = {{library_path_room + 1, 0, 0}, {library_path_room, 0, 1}, {5000, 1, 0}};
  for (size_t i = 0; i < sizeof lengths / sizeof lengths[0]; ++i) {
    const size_t n = lengths[i].length;
    size_t at = 0;
    if (!lengths[i].bare) at = (size_t)swprintf(long_path, n + 1, L"%ls\\", scratch);
    while (at < n) long_path[at++] = L'a';
    long_path[n] = L'\0';
    to_utf8(long_path, long_utf8, sizeof long_utf8);
    const machine_id_status status = lengths[i].utf8
                                         ? machine_id_query(long_utf8, out, sizeof out, 10000)
                                         : machine_id_query_w(long_path, out, sizeof out, 10000);
    char detail[96];
    snprintf(detail, sizeof detail, "%s %s of %u characters: status %d",
             lengths[i].utf8 ? "UTF-8" : "UTF-16", lengths[i].bare ? "bare name" : "path",
             (unsigned)n, (int)status);
    check(status == machine_id_bad_argument && out[0] == '\0', "a path that does not fit", detail);
  }
  SetEnvironmentVariableW(L"PROBE_PID_FILE", NULL);
  check(GetFileAttributesW(pid_file) == INVALID_FILE_ATTRIBUTES, "bad arguments start nothing",
        NULL);
}

/* The probe's report through machine_id_query_w; empty unless it was read. */
static void report_of(const wchar_t* helper, char* out, size_t room) {
  if (machine_id_query_w(helper, out, room, 10000) != machine_id_read) out[0] = '\0';
}

static void check_handles_and_pair(void) {
  /* An inheritable handle of the caller's must not reach the helper; a
     program started with every inheritable handle does see it. */
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, NULL, TRUE};
  HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, NULL);
  wchar_t value[32];
  swprintf(value, 32, L"%lu", (unsigned long)(UINT_PTR)event);
  SetEnvironmentVariableW(L"PROBE_HANDLE", value);
  wchar_t probe[path_room];
  join(probe, scratch, L"probe.exe");
  char out[2 * path_room];
  report_of(probe, out, sizeof out);
  check(strstr(out, " | handle not open") != NULL, "the caller's inheritable handle stays out",
        out);
  /* Detached: no console of its own, which a caller with none (a GUI
     program, as this one is from here on) would see made for each call. */
  FreeConsole();
  char detached[2 * path_room];
  report_of(probe, detached, sizeof detached);
  check(strstr(out, " | console none") != NULL && strstr(detached, " | console none") != NULL,
        "the helper has no console", detached);
  /* The pipe's name: this process's ID and 128 random bits. */
  char prefix[64];
  snprintf(prefix, sizeof prefix, " | pipe \\machine-id-%08lx-",
           (unsigned long)GetCurrentProcessId());
  const char* random = strstr(out, prefix);
  size_t hex = 0;
  if (random != NULL) {
    random += strlen(prefix);
    while (strchr("0123456789abcdef", random[hex]) != NULL && random[hex] != '\0') ++hex;
  }
  check(hex == 32 && random[hex] == ' ', "the pipe's name: the process ID and 128 random bits",
        out);

  STARTUPINFOW info;
  ZeroMemory(&info, sizeof info);
  info.cb = sizeof info;
  PROCESS_INFORMATION child;
  wchar_t line[path_room + 16];
  swprintf(line, path_room + 16, L"\"%ls\" 1 2", probe);
  SECURITY_ATTRIBUTES pipe_attributes = {sizeof pipe_attributes, NULL, TRUE};
  HANDLE read_end, write_end;
  CreatePipe(&read_end, &write_end, &pipe_attributes, 0);
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  info.dwFlags = STARTF_USESTDHANDLES;
  info.hStdOutput = write_end;
  char seen[2 * path_room] = "";
  if (CreateProcessW(probe, line, NULL, NULL, TRUE, 0, NULL, NULL, &info, &child)) {
    CloseHandle(write_end);
    DWORD got = 0, total = 0;
    while (total < sizeof seen - 1 &&
           ReadFile(read_end, seen + total, (DWORD)(sizeof seen - 1 - total), &got, NULL) &&
           got > 0) {
      total += got;
    }
    seen[total] = '\0';
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
  } else {
    CloseHandle(write_end);
  }
  CloseHandle(read_end);
  check(strstr(seen, " | handle open") != NULL, "the probe sees a handle it did inherit", seen);
  SetEnvironmentVariableW(L"PROBE_HANDLE", NULL);
  CloseHandle(event);

  /* Exactly the two decimals. */
  char pair[2 * path_room];
  check(machine_id_query_with_w(probe, INT32_MIN, INT32_MAX, pair, sizeof pair, 10000) ==
                machine_id_read &&
            strncmp(pair, "argc 3 -2147483648 2147483647 | cpus ", 37) == 0,
        "exactly the pair", pair);
}

/* The tests' table of keys (keys/key_table.h): every key the library takes
   sends the probe a challenge of its band and the response under it, by
   each keyed UTF-16 form; no key, or one it refuses, is machine_id_bad_key,
   told after a bad argument and before a timeout of 0, and starts nothing. */
static const struct {
  const char* name;
  machine_id_key key;
  int band;
  bool taken;
} keys[] = {
#include "key_table.h"
};

static void check_keys(void) {
  wchar_t probe[path_room], pid_file[path_room];
  join(probe, scratch, L"probe.exe");
  for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i) {
    const machine_id_key* key = &keys[i].key;
    char out[2 * path_room] = "?";
    if (!keys[i].taken) {
      join(pid_file, scratch, L"refused-key.pid");
      SetEnvironmentVariableW(L"PROBE_PID_FILE", pid_file);
      check(machine_id_query_keyed_w(key, probe, out, sizeof out, 10000) == machine_id_bad_key &&
                out[0] == '\0',
            "a key the library refuses", keys[i].name);
      check(machine_id_query_beside_module_keyed_w(key, probe, out, sizeof out, 0) ==
                machine_id_bad_key,
            "a key refused before a timeout of 0", keys[i].name);
      check(machine_id_query_keyed_w(key, NULL, out, sizeof out, 10000) == machine_id_bad_argument,
            "a bad argument before a refused key", keys[i].name);
      SetEnvironmentVariableW(L"PROBE_PID_FILE", NULL);
      check(GetFileAttributesW(pid_file) == INVALID_FILE_ATTRIBUTES, "a refused key starts nothing",
            keys[i].name);
      continue;
    }
    const long long half = 1LL << keys[i].band;
    for (int call = 0; call < 4; ++call) {
      long long challenge = 0, response = 0;
      const machine_id_status status = machine_id_query_keyed_w(key, probe, out, sizeof out, 10000);
      const int read =
          status == machine_id_read && sscanf(out, "argc 3 %lld %lld", &challenge, &response) == 2;
      check(read && challenge >= -half && challenge < half &&
                response == machine_id_key_response(key, (int32_t)challenge),
            "a challenge of the key's band and its response", out);
    }
  }
  char out[16] = "?";
  check(machine_id_query_keyed_w(NULL, probe, out, sizeof out, 10000) == machine_id_bad_key &&
            out[0] == '\0',
        "no key", NULL);
}

/* On processors of one kind (as Wine describes most machines) the helper
   is left unbound: a caller bound to processor 1 alone has its helper run
   there, as its own binding puts it. Of several kinds the rule is the
   processor-kinds check's. */
static void check_binding(void) {
  DWORD_PTR own = 0, system = 0;
  if (machine_id_kinds_of_system()->count != 1 ||
      !GetProcessAffinityMask(GetCurrentProcess(), &own, &system) || (own & 2u) == 0) {
    printf("the helper's binding not checked: needs processors of one kind, 1 among them\n");
    return;
  }
  wchar_t probe[path_room];
  join(probe, scratch, L"probe.exe");
  char out[2 * path_room];
  const int bound = SetProcessAffinityMask(GetCurrentProcess(), 2u) != 0;
  report_of(probe, out, sizeof out);
  check(bound && SetProcessAffinityMask(GetCurrentProcess(), own) != 0,
        "the caller's binding set and given back", NULL);
  check(strstr(out, " | cpus 1 |") != NULL, "one kind: the helper left where the caller is", out);
}

/* Which probe ran, by the file it reports. */
static int ran_from(const char* report, const wchar_t* folder) {
  wchar_t expected[path_room];
  join(expected, folder, L"probe-helper.exe");
  char utf8[3 * path_room], tail[3 * path_room + 8];
  to_utf8(expected, utf8, sizeof utf8);
  snprintf(tail, sizeof tail, " | exe %s", utf8);
  const size_t n = strlen(report), m = strlen(tail);
  return n >= m && _stricmp(report + n - m, tail) == 0;
}

/* Every call, whatever it ends in, leaves no handle open in the caller. */
static void check_no_handle_left(void) {
  wchar_t probe[path_room], hang[path_room], silent[path_room], pid_file[path_room];
  join(probe, scratch, L"probe.exe");
  join(hang, scratch, L"hang.exe");
  join(silent, scratch, L"silent.exe");
  join(pid_file, scratch, L"handles.pid");
  SetEnvironmentVariableW(L"PROBE_PID_FILE", pid_file);
  char out[2 * path_room];
  report_of(probe, out, sizeof out); /* what the first call sets up once */
  const int before = open_handles();
  const wchar_t* const helpers[] = {probe, silent, hang, probe};
  for (size_t i = 0; i < sizeof helpers / sizeof helpers[0]; ++i) {
    bounded_query(helpers[i], out, sizeof out, helpers[i] == hang ? 200 : 10000, pid_file);
  }
  const int after = open_handles();
  SetEnvironmentVariableW(L"PROBE_PID_FILE", NULL);
  char detail[64];
  snprintf(detail, sizeof detail, "%d handles open before 4 calls, %d after", before, after);
  check(after == before, "no handle left behind", detail);
}

static void check_names(void) {
  /* A bare name is the file beside this program, from any working
     directory, never the one planted there; a drive-relative name is a path. */
  wchar_t planted[path_room], planted_probe[path_room], here[path_room];
  join(planted, scratch, L"planted");
  CreateDirectoryW(planted, NULL);
  join(planted_probe, planted, L"probe-helper.exe");
  wchar_t real_probe[path_room];
  join(real_probe, beside, L"probe-helper.exe");
  CopyFileW(real_probe, planted_probe, FALSE);
  GetCurrentDirectoryW(path_room, here);
  SetCurrentDirectoryW(planted);
  char bare[2 * path_room], drive[2 * path_room], only[16] = "?";
  report_of(L"probe-helper.exe", bare, sizeof bare);
  wchar_t drive_relative[8];
  swprintf(drive_relative, 8, L"%lc:", planted[0]);
  wchar_t drive_name[32];
  swprintf(drive_name, 32, L"%lsprobe-helper.exe", drive_relative);
  report_of(drive_name, drive, sizeof drive);
  const machine_id_status missing =
      machine_id_query_w(L"only-planted.exe", only, sizeof only, 10000);
  /* '/' separates too: a name with a folder in it is a path. */
  wchar_t sub[path_room], sub_probe[path_room];
  join(sub, planted, L"sub");
  CreateDirectoryW(sub, NULL);
  join(sub_probe, sub, L"probe-helper.exe");
  CopyFileW(real_probe, sub_probe, FALSE);
  char slashed[2 * path_room];
  report_of(L"sub/probe-helper.exe", slashed, sizeof slashed);
  SetCurrentDirectoryW(here);
  check(ran_from(slashed, sub), "a name with '/' is a path from the working directory", slashed);
  check(ran_from(bare, beside), "a bare name is the file beside the caller", bare);
  check(ran_from(drive, planted), "a drive-relative name is a path from the working directory",
        drive);
  check(missing == machine_id_not_started, "a name only in the working directory is not found",
        machine_id_status_text(missing));

  /* A folder with a non-ASCII name, as UTF-16 and as UTF-8. */
  wchar_t folder[path_room], probe[path_room];
  join(folder, scratch, L"J\u00f6rg");
  CreateDirectoryW(folder, NULL);
  join(probe, folder, L"probe.exe");
  CopyFileW(real_probe, probe, FALSE);
  char wide_report[2 * path_room], utf8_report[2 * path_room], utf8_path[3 * path_room];
  report_of(probe, wide_report, sizeof wide_report);
  to_utf8(probe, utf8_path, sizeof utf8_path);
  if (machine_id_query(utf8_path, utf8_report, sizeof utf8_report, 10000) != machine_id_read) {
    utf8_report[0] = '\0';
  }
  check(strncmp(wide_report, "argc 3 ", 7) == 0, "a non-ASCII folder, UTF-16", wide_report);
  check(strncmp(utf8_report, "argc 3 ", 7) == 0, "a non-ASCII folder, UTF-8", utf8_report);
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    fputs("usage: query-check SCRATCH-FOLDER\n", stderr);
    return 2;
  }
  wcsncpy(scratch, argv[1], path_room - 1);
  for (wchar_t* c = scratch; *c != L'\0'; ++c) {
    if (*c == L'/') *c = L'\\';
  }
  const DWORD n = GetModuleFileNameW(NULL, beside, path_room);
  if (n == 0 || n >= path_room || wcsrchr(beside, L'\\') == NULL) return 2;
  *wcsrchr(beside, L'\\') = L'\0';
  CreateDirectoryW(scratch, NULL);
  wchar_t a_folder[path_room]; /* a helper's name that is a folder's */
  join(a_folder, scratch, L"a folder.exe");
  CreateDirectoryW(a_folder, NULL);
  /* As the failure table names them. */
  const wchar_t* names[] = {L"probe.exe",    L"hang.exe",
                            L"flood.exe",    L"silent.exe",
                            L"exit3.exe",    L"nulbyte.exe",
                            L"aborts.exe",   L"write-15.exe",
                            L"write-16.exe", L"descendant.exe",
                            L"stuck.exe",    L"close-and-stay.exe",
                            L"killed.exe",   L"exits-3-silently.exe",
                            L"only-nuls.exe"};
  wchar_t real_probe[path_room];
  join(real_probe, beside, L"probe-helper.exe");
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    wchar_t copy[path_room];
    join(copy, scratch, names[i]);
    if (!CopyFileW(real_probe, copy, FALSE)) {
      fputs("could not copy the probe\n", stderr);
      return 2;
    }
  }
  check_failures();
  check_arguments();
  check_keys();
  check_handles_and_pair();
  check_binding();
  check_no_handle_left();
  check_names();
  printf("%d failed\n", checks_failed());
  return checks_failed() == 0 ? 0 : 1;
}
