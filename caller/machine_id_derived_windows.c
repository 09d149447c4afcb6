/* SPDX-License-Identifier: MIT
   Windows: the derived identifier's entry points for UTF-16 helper paths. */

#include "derived.h"

machine_id_status machine_id_query_derived_keyed_w(const machine_id_key* key, const wchar_t* helper,
                                                   const void* app_id, size_t app_id_size,
                                                   char* out, size_t capacity,
                                                   uint32_t timeout_ms) {
  const helper_name name = {NULL, helper, 0};
  return machine_id_derived_helper(name, helper_pair_fresh(key), app_id, app_id_size, out, capacity,
                                   timeout_ms);
}

machine_id_status machine_id_query_derived_with_w(const wchar_t* helper, int32_t challenge,
                                                  int32_t response, const void* app_id,
                                                  size_t app_id_size, char* out, size_t capacity,
                                                  uint32_t timeout_ms) {
  const helper_name name = {NULL, helper, 0};
  return machine_id_derived_helper(name, helper_pair_given(challenge, response), app_id,
                                   app_id_size, out, capacity, timeout_ms);
}

machine_id_status machine_id_query_derived_beside_module_keyed_w(
    const machine_id_key* key, const wchar_t* helper, const void* app_id, size_t app_id_size,
    char* out, size_t capacity, uint32_t timeout_ms) {
  const helper_name name = {NULL, helper, 1};
  return machine_id_derived_helper(name, helper_pair_fresh(key), app_id, app_id_size, out, capacity,
                                   timeout_ms);
}
