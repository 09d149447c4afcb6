/* SPDX-License-Identifier: MIT
   Windows: a DLL loaded by LoadLibraryW, its path given in UTF-8. Every
   DLL's names are its own: there is no global choice to make. */

#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <windows.h>

#include "plugin_host.h"

plugin_module plugin_host_load(const char* module, int global) {
  (void)global;
  plugin_module found = {NULL, NULL};
  wchar_t path[MAX_PATH];
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, module, -1, path, MAX_PATH) <= 0) {
    fprintf(stderr, "plugin-host: %s is no UTF-8 path that fits\n", module);
    return found;
  }
  HMODULE handle = LoadLibraryW(path);
  if (handle == NULL) {
    fprintf(stderr, "plugin-host: LoadLibraryW %s failed: %lu\n", module, GetLastError());
    return found;
  }
  FARPROC entry = GetProcAddress(handle, "plugin_query_beside");
  if (entry != NULL) found.own = (plugin_entry)(void (*)(void))entry;
  entry = entry != NULL ? NULL : GetProcAddress(handle, "machine_id_query_beside_module_keyed");
  if (entry != NULL) found.keyed = (plugin_keyed_entry)(void (*)(void))entry;
  if (found.own == NULL && found.keyed == NULL) {
    fprintf(stderr, "plugin-host: no entry point in %s\n", module);
  }
  return found;
}
