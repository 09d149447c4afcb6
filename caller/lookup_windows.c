/* SPDX-License-Identifier: MIT
   Windows: the lookup's mechanics (paths in UTF-16, the program's own
   path), the folder rule, which checks only that there is a file (the
   folders' access lists are not read: machine_id_query.h), and a found
   file written out for machine_id_locate, in UTF-16 or UTF-8. */

#define WIN32_LEAN_AND_MEAN
#include <limits.h>
#include <string.h>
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

int machine_id_helper_tell(helper_name file, machine_id_path_buffer told) {
  if (told.wide != NULL) {
    size_t length = 0; /* counted no further than told holds */
    while (length < told.capacity && file.wide[length] != L'\0') ++length;
    if (length == told.capacity) return 0;
    memcpy(told.wide, file.wide, (length + 1) * sizeof *told.wide);
    return 1;
  }
  const int size = told.capacity > INT_MAX ? INT_MAX : (int)told.capacity;
  return WideCharToMultiByte(CP_UTF8, 0, file.wide, -1, told.utf8, size, NULL, NULL) > 0;
}
