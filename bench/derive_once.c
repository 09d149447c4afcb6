/* SPDX-License-Identifier: MIT
   A program that derives once at its start, Nettle's loading included. */

#include "machine_id_caller.h"
#include "machine_id_derived.h"
#include "once.h"

machine_id_status once_call(const char* helper, char* out, size_t capacity) {
  static const char app[] = "com.example.licence-server";
  return machine_id_query_derived(helper, app, sizeof app - 1, out, capacity, 10000);
}
