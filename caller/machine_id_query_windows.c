/* SPDX-License-Identifier: MIT
   Windows: the entry points for UTF-16 helper paths. */

#include "helper_process.h"

machine_id_status machine_id_query_keyed_w(const machine_id_key* key, const wchar_t* helper,
                                           char* out, size_t capacity, uint32_t timeout_ms) {
  const helper_name name = {NULL, helper, 0};
  return machine_id_query_helper(name, helper_pair_fresh(key), out, capacity, timeout_ms);
}

machine_id_status machine_id_query_with_w(const wchar_t* helper, int32_t challenge,
                                          int32_t response, char* out, size_t capacity,
                                          uint32_t timeout_ms) {
  const helper_name name = {NULL, helper, 0};
  return machine_id_query_helper(name, helper_pair_given(challenge, response), out, capacity,
                                 timeout_ms);
}

machine_id_status machine_id_query_beside_module_keyed_w(const machine_id_key* key,
                                                         const wchar_t* helper, char* out,
                                                         size_t capacity, uint32_t timeout_ms) {
  const helper_name name = {NULL, helper, 1};
  return machine_id_query_helper(name, helper_pair_fresh(key), out, capacity, timeout_ms);
}

machine_id_status machine_id_locate_w(const wchar_t* helper, int beside_module, wchar_t* path,
                                      size_t capacity) {
  const helper_name name = {NULL, helper, beside_module != 0};
  const machine_id_path_buffer told = {NULL, path, capacity};
  return machine_id_helper_locate_into(name, told);
}
