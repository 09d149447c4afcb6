/* SPDX-License-Identifier: MIT
   The derived identifier: the query into a buffer of the call's own, the
   HMAC by the system's crypto, its hex form, and the buffer wiped. */

#include <string.h>

#include "crypto.h"
#include "derived.h"

/* Holds any identifier a helper writes (platform-uuid's is at most 4,096
   bytes); a longer one is machine_id_too_long. */
enum { raw_capacity = 4097, mac_size = 32 };

machine_id_status machine_id_derived_helper(helper_name helper, helper_pair pair,
                                            const void* app_id, size_t app_id_size, char* out,
                                            size_t capacity, uint32_t timeout_ms) {
  if (out != NULL && capacity > 0) out[0] = '\0';
  if (out == NULL || capacity < machine_id_derived_capacity ||
      (app_id == NULL && app_id_size != 0)) {
    return machine_id_bad_argument;
  }
  /* The query writes into raw even when it fails (a helper that wrote too
     much): raw is wiped on every path from here on. */
  char raw[raw_capacity];
  machine_id_status status = machine_id_query_helper(helper, pair, raw, sizeof raw, timeout_ms);
  unsigned char mac[mac_size];
  if (status == machine_id_read &&
      !machine_id_hmac_sha256(raw, strlen(raw), app_id_size > 0 ? app_id : "", app_id_size, mac)) {
    status = machine_id_crypto_failed;
  }
  machine_id_wipe(raw, sizeof raw);
  if (status != machine_id_read) return status;
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < mac_size; ++i) {
    out[2 * i] = digits[mac[i] >> 4];
    out[2 * i + 1] = digits[mac[i] & 0x0Fu];
  }
  out[2 * mac_size] = '\0';
  return status;
}

machine_id_status machine_id_query_derived_keyed(const machine_id_key* key, const char* helper,
                                                 const void* app_id, size_t app_id_size, char* out,
                                                 size_t capacity, uint32_t timeout_ms) {
  const helper_name name = {helper, NULL, 0};
  return machine_id_derived_helper(name, helper_pair_fresh(key), app_id, app_id_size, out, capacity,
                                   timeout_ms);
}

machine_id_status machine_id_query_derived_with(const char* helper, int32_t challenge,
                                                int32_t response, const void* app_id,
                                                size_t app_id_size, char* out, size_t capacity,
                                                uint32_t timeout_ms) {
  const helper_name name = {helper, NULL, 0};
  return machine_id_derived_helper(name, helper_pair_given(challenge, response), app_id,
                                   app_id_size, out, capacity, timeout_ms);
}

machine_id_status machine_id_query_derived_beside_module_keyed(
    const machine_id_key* key, const char* helper, const void* app_id, size_t app_id_size,
    char* out, size_t capacity, uint32_t timeout_ms) {
  const helper_name name = {helper, NULL, 1};
  return machine_id_derived_helper(name, helper_pair_fresh(key), app_id, app_id_size, out, capacity,
                                   timeout_ms);
}
