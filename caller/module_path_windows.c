/* SPDX-License-Identifier: MIT
   Windows: the module that holds the library's code (the DLL, or the
   program), found from the address of an object of its own. */

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "helper_process.h"

/* Lies in whichever module the library's code was linked into. */
static const char anchor = 0;

size_t machine_id_helper_module_path(machine_id_path_buffer buffer) {
  HMODULE module = NULL;
  /* Unchanged reference count: the module is this code's own, loaded while
     it runs, so there is nothing to release. */
  const DWORD flags =
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!GetModuleHandleExW(flags, (LPCWSTR)(const void*)&anchor, &module)) return 0;
  /* A name cut short fills the buffer (and is not terminated on old systems). */
  const DWORD length = GetModuleFileNameW(module, buffer.wide, (DWORD)buffer.capacity);
  return length >= buffer.capacity ? 0 : length;
}
