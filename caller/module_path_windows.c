/* SPDX-License-Identifier: MIT
   Windows: the module that holds the library's code (the DLL, or the
   program), found from the address of an object of its own; and the wide
   entry point that looks beside it. */

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "helper_process.h"

/* Lies in whichever module the library's code was linked into. */
static const char anchor = 0;

size_t machine_id_helper_module_path(machine_id_path_room room) {
  HMODULE module = NULL;
  /* Unchanged reference count: the module is this code's own, loaded while
     it runs, so there is nothing to release. */
  const DWORD flags =
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!GetModuleHandleExW(flags, (LPCWSTR)(const void*)&anchor, &module)) return 0;
  /* A name cut short fills the buffer (and is not terminated on old systems). */
  const DWORD length = GetModuleFileNameW(module, room.wide, (DWORD)room.capacity);
  return length >= room.capacity ? 0 : length;
}

machine_id_status machine_id_query_beside_module_keyed_w(const machine_id_key* key,
                                                         const wchar_t* helper, char* out,
                                                         size_t capacity, uint32_t timeout_ms) {
  const helper_name name = {NULL, helper, 1};
  return machine_id_query_helper(name, 1, key, 0, 0, out, capacity, timeout_ms);
}
