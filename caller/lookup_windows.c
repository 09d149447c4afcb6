/* SPDX-License-Identifier: MIT
   Windows: the lookup's mechanics (paths in UTF-16, the program's own
   path), the folder rule, which checks only that there is a file (the
   folders' access lists are not read: machine_id_query.h), and the public
   calls that tell where a bare name leads, in UTF-16 and in UTF-8. */

#define WIN32_LEAN_AND_MEAN
#include <limits.h>
#include <windows.h>

#include "helper_process.h"

machine_id_status machine_id_helper_in_units(helper_name helper, machine_id_lookup_storage* storage,
                                             helper_name* name) {
  *name = helper;
  if (helper.wide != NULL) return machine_id_read;
  /* The wide form is the one the lookup is made and the helper started in. */
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, helper.utf8, -1, storage->name,
                          machine_id_wide_path_units) <= 0) {
    return machine_id_bad_argument; /* not UTF-8, or too long */
  }
  name->utf8 = NULL;
  name->wide = storage->name;
  return machine_id_read;
}

machine_id_path_buffer machine_id_helper_buffer(machine_id_lookup_storage* storage) {
  const machine_id_path_buffer buffer = {NULL, storage->file, machine_id_wide_path_units};
  return buffer;
}

size_t machine_id_helper_path_limit(void) { return machine_id_wide_path_units; }

int machine_id_helper_separates(helper_name path, size_t at) {
  const wchar_t c = path.wide[at];
  return c == L'\\' || c == L'/' || (at == 1 && c == L':');
}

size_t machine_id_helper_own_path(machine_id_path_buffer buffer) {
  /* A name cut short fills the buffer (and is not terminated on old systems). */
  const DWORD length = GetModuleFileNameW(NULL, buffer.wide, (DWORD)buffer.capacity);
  return length >= buffer.capacity ? 0 : length;
}

machine_id_status machine_id_helper_trusted(helper_name file) {
  /* Only whether there is a file to start. */
  const DWORD attributes = GetFileAttributesW(file.wide);
  const int is_file =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return is_file ? machine_id_read : machine_id_not_started;
}

machine_id_status machine_id_locate_w(const wchar_t* helper, int beside_module, wchar_t* path,
                                      size_t capacity) {
  const helper_name name = {NULL, helper, beside_module != 0};
  const machine_id_path_buffer told = {NULL, path, capacity};
  return machine_id_helper_locate_into(name, told);
}

machine_id_status machine_id_locate(const char* helper, int beside_module, char* path,
                                    size_t capacity) {
  if (path == NULL || capacity == 0) return machine_id_bad_argument;
  path[0] = '\0';
  /* Told in the units the lookup is made in, then turned into UTF-8. */
  wchar_t wide_path[machine_id_wide_path_units];
  const helper_name name = {helper, NULL, beside_module != 0};
  const machine_id_path_buffer told = {NULL, wide_path, machine_id_wide_path_units};
  const machine_id_status status = machine_id_helper_locate_into(name, told);
  const int size = capacity > INT_MAX ? INT_MAX : (int)capacity;
  if (wide_path[0] != L'\0' &&
      WideCharToMultiByte(CP_UTF8, 0, wide_path, -1, path, size, NULL, NULL) <= 0) {
    path[0] = '\0';
    return machine_id_bad_argument; /* does not fit */
  }
  return status;
}
