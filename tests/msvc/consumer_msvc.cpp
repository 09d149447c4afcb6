// SPDX-License-Identifier: MIT
// The C++ half of the Visual Studio consumer: the derived identifier through
// machine_id_derived.h, compiled as C++ with MSVC's extensions.

#include "machine_id_caller.h"
#include "machine_id_derived.h"

extern "C" machine_id_status consumer_derived(char* out, size_t capacity);

extern "C" machine_id_status consumer_derived(char* out, size_t capacity) {
  static constexpr char app[] = "com.example.licence-server";
  // An MSVC extension in use: __int64 is MSVC's, not C++'s.
  constexpr unsigned __int64 timeout_ms = 10000;
  return machine_id_query_derived("cpu-fingerprint.exe", app, sizeof app - 1, out, capacity,
                                  static_cast<uint32_t>(timeout_ms));
}
