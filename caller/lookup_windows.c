/* SPDX-License-Identifier: MIT
   Windows: the folder rule, which checks only that there is a file (the
   folders' access lists are not read: machine_id_query.h), and the public
   calls that tell where a bare name leads, in UTF-16 and in UTF-8. */

#define WIN32_LEAN_AND_MEAN
#include <limits.h>
#include <windows.h>

#include "helper_process.h"

/* Room for a path in UTF-16, as a call's own lookup has
   (helper_process_windows.c). */
enum { wide_capacity = 4096 };

machine_id_status machine_id_helper_trusted(helper_name file) {
  /* Only whether there is a file to start. */
  const DWORD attributes = GetFileAttributesW(file.wide);
  const int is_file =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return is_file ? machine_id_read : machine_id_not_started;
}

machine_id_status machine_id_locate_w(const wchar_t* helper, int beside_module, wchar_t* path,
                                      size_t capacity) {
  wchar_t units[wide_capacity];
  const helper_name name = {NULL, helper, beside_module != 0};
  const machine_id_path_room room = {NULL, units, wide_capacity}, told = {NULL, path, capacity};
  return machine_id_helper_locate_into(name, room, told);
}

machine_id_status machine_id_locate(const char* helper, int beside_module, char* path,
                                    size_t capacity) {
  if (path == NULL || capacity == 0) return machine_id_bad_argument;
  path[0] = '\0';
  if (helper == NULL || helper[0] == '\0') return machine_id_bad_argument;
  /* The wide form is the one the lookup is made in. */
  wchar_t wide_helper[wide_capacity], wide_path[wide_capacity];
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, helper, -1, wide_helper, wide_capacity) <=
      0) {
    return machine_id_bad_argument; /* not UTF-8, or too long */
  }
  const machine_id_status status =
      machine_id_locate_w(wide_helper, beside_module, wide_path, wide_capacity);
  const int room = capacity > INT_MAX ? INT_MAX : (int)capacity;
  if (wide_path[0] != L'\0' &&
      WideCharToMultiByte(CP_UTF8, 0, wide_path, -1, path, room, NULL, NULL) <= 0) {
    path[0] = '\0';
    return machine_id_bad_argument; /* does not fit */
  }
  return status;
}
