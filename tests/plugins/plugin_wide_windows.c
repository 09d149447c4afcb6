/* SPDX-License-Identifier: MIT
   A plug-in whose author holds names in UTF-16, as Windows does: its entry
   point asks the library for the helper beside the plug-in by the
   wide form. Built linking the static kit. */

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "machine_id_caller.h"

enum { name_capacity = 4096 };

__declspec(dllexport) machine_id_status plugin_query_beside(const char* helper, char* out,
                                                            size_t capacity, uint32_t timeout_ms) {
  wchar_t wide[name_capacity];
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, helper, -1, wide, name_capacity) <= 0) {
    return machine_id_bad_argument;
  }
  return machine_id_query_beside_module_w(wide, out, capacity, timeout_ms);
}
