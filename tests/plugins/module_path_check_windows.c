/* SPDX-License-Identifier: MIT
   Windows: the paths the lookup learns, in rooms they fill exactly, or with
   one unit to spare: a path with no room for its NUL is none (a folder cut
   short would name another), one unit more gives it whole; and what
   machine_id_locate_w and machine_id_locate tell of a bare name.
   Self-checking. */

#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "helper_process.h"
#include "self_check.h"

enum { room = 4096 };

/* The program's own path and where a bare name beside it leads. */
static wchar_t whole[room], beside[room];

static void check_learner(size_t (*learn)(machine_id_path_buffer), const char* name,
                          size_t length) {
  static wchar_t units[room];
  const machine_id_path_buffer exact = {NULL, units, length};
  check(learn(exact) == 0, name, "a buffer the path fills exactly gives no path");
  const machine_id_path_buffer spare = {NULL, units, length + 1};
  check(learn(spare) == length && wcscmp(units, whole) == 0, name,
        "a buffer one unit longer gives the whole path");
}

static void check_locate(size_t folder) {
  static wchar_t told[room];
  check(machine_id_locate_w(L"helper.exe", 0, told, room) == machine_id_not_started &&
            wcscmp(told, beside) == 0,
        "machine_id_locate_w", "no file there yet: not started, and where it would be");
  if (!CopyFileW(whole, beside, FALSE)) {
    check(0, "a helper.exe beside the program", NULL);
    return;
  }
  check(machine_id_locate_w(L"helper.exe", 0, told, room) == machine_id_read &&
            wcscmp(told, beside) == 0,
        "machine_id_locate_w", "the file beside the program");
  check(machine_id_locate_w(L"helper.exe", 1, told, room) == machine_id_read &&
            wcscmp(told, beside) == 0,
        "machine_id_locate_w", "the file beside the module, the program");
  check(machine_id_locate_w(L"helper.exe", 0, told, folder + 10) == machine_id_bad_argument &&
            told[0] == L'\0',
        "machine_id_locate_w", "no room for the NUL: a bad argument, and \"\"");
  check(machine_id_locate_w(L"C:\\x\\helper.exe", 0, told, room) == machine_id_read &&
            wcscmp(told, L"C:\\x\\helper.exe") == 0,
        "machine_id_locate_w", "a path with a directory, as given");
  static char utf8[room], expected[room];
  WideCharToMultiByte(CP_UTF8, 0, beside, -1, expected, room, NULL, NULL);
  check(machine_id_locate("helper.exe", 0, utf8, room) == machine_id_read &&
            strcmp(utf8, expected) == 0,
        "machine_id_locate", "the file beside the program, in UTF-8");
  check(machine_id_locate("helper.exe", 0, utf8, strlen(expected)) == machine_id_bad_argument &&
            utf8[0] == '\0',
        "machine_id_locate", "no room for the NUL: a bad argument, and \"\"");
  check(machine_id_locate("\xff", 0, utf8, room) == machine_id_bad_argument && utf8[0] == '\0',
        "machine_id_locate", "a name that is not UTF-8");
  DeleteFileW(beside);
}

int wmain(void) {
  const DWORD length = GetModuleFileNameW(NULL, whole, room);
  if (length == 0 || length >= room) {
    fputs("FAILED: the program's own path\n", stderr);
    return 1;
  }
  size_t folder = length;
  while (folder > 0 && whole[folder - 1] != L'\\' && whole[folder - 1] != L'/') --folder;
  memcpy(beside, whole, folder * sizeof *whole);
  memcpy(beside + folder, L"helper.exe", sizeof L"helper.exe");
  check_learner(machine_id_helper_own_path, "the program's path", length);
  check_learner(machine_id_helper_module_path, "the module's path", length);
  check_locate(folder);
  return checks_failed() == 0 ? 0 : 1;
}
