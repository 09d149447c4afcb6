/* SPDX-License-Identifier: MIT
   The benchmark's own add-on: the package's raw call made from C in the
   Node.js process, timed in C around the library call alone, the baseline
   the call from JavaScript is measured against.
   cCall(firstMask, multiplier, secondMask, addend, helper) -> µs */

#define _POSIX_C_SOURCE 200809L

#include <node_api.h>
#include <time.h>

#include "machine_id_query.h"

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static napi_value c_call(napi_env env, napi_callback_info info) {
  size_t argc = 5;
  napi_value argv[5];
  machine_id_key key;
  char helper[4096], out[4097];
  size_t length;
  if (napi_get_cb_info(env, info, &argc, argv, NULL, NULL) != napi_ok || argc != 5 ||
      napi_get_value_uint32(env, argv[0], &key.first_mask) != napi_ok ||
      napi_get_value_uint32(env, argv[1], &key.multiplier) != napi_ok ||
      napi_get_value_uint32(env, argv[2], &key.second_mask) != napi_ok ||
      napi_get_value_uint32(env, argv[3], &key.addend) != napi_ok ||
      napi_get_value_string_utf8(env, argv[4], helper, sizeof helper, &length) != napi_ok) {
    napi_throw_type_error(env, NULL, "cCall(firstMask, multiplier, secondMask, addend, helper)");
    return NULL;
  }
  const double start = now_us();
  const machine_id_status status =
      machine_id_query_beside_module_keyed(&key, helper, out, sizeof out, 10000);
  const double elapsed = now_us() - start;
  if (status != machine_id_read) {
    napi_throw_error(env, NULL, machine_id_status_text(status));
    return NULL;
  }
  napi_value result;
  napi_create_double(env, elapsed, &result);
  return result;
}

NAPI_MODULE_INIT() {
  napi_value function;
  if (napi_create_function(env, "cCall", NAPI_AUTO_LENGTH, c_call, NULL, &function) != napi_ok ||
      napi_set_named_property(env, exports, "cCall", function) != napi_ok) {
    return NULL;
  }
  return exports;
}
