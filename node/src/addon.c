/* SPDX-License-Identifier: MIT */
/* The package's add-on: each call goes to the caller's library as it is,
   with the key the application gives, which stays in no memory of ours
   past the call. Node-API alone, so that one build serves every Node from
   18 on and Electron. */
#include <node_api.h>

#include <stdlib.h>
#include <string.h>

#include "call_thread.h"
#include "machine_id_derived.h"

/* The room for an identifier: the most the derived call reads too. */
enum { identifier_capacity = 4097 };

/* One call: what it was given, and what it came to. */
typedef struct call {
  machine_id_key key;
  uint32_t timeout_ms;
  int derived;
  size_t app_size;
  machine_id_status status;
  char out[identifier_capacity];
  /* The asynchronous call's: where its thread meets the JavaScript one,
     the Promise it settles and the way back to the JavaScript thread. */
  machine_id_node_meeting* meeting;
  napi_env env;
  napi_deferred deferred;
  napi_threadsafe_function back;
  /* The helper, NUL-terminated, then the application's id. */
  char* helper;
  unsigned char* app;
  char data[];
} call;

/* Frees c after wiping what it held. */
static void call_free(call* c) {
  volatile unsigned char* bytes = (volatile unsigned char*)c;
  const size_t size = sizeof *c + strlen(c->helper) + 1 + c->app_size;
  for (size_t i = 0; i < size; i++) bytes[i] = 0;
  free(c);
}

/* Throws a TypeError with code ERR_INVALID_ARG_TYPE saying what; returns NULL. */
static void* invalid(napi_env env, const char* what) {
  napi_throw_type_error(env, "ERR_INVALID_ARG_TYPE", what);
  return NULL;
}

/* Reads the key's four constants from the object at value. */
static int read_key(napi_env env, napi_value value, machine_id_key* key) {
  static const char* const names[] = {"firstMask", "multiplier", "secondMask", "addend"};
  uint32_t* const fields[] = {&key->first_mask, &key->multiplier, &key->second_mask, &key->addend};
  for (size_t i = 0; i < 4; i++) {
    napi_value field;
    napi_valuetype type;
    if (napi_get_named_property(env, value, names[i], &field) != napi_ok ||
        napi_typeof(env, field, &type) != napi_ok || type != napi_number ||
        napi_get_value_uint32(env, field, fields[i]) != napi_ok) {
      return 0;
    }
  }
  return 1;
}

/* The call of arguments (key, helper, app or undefined, timeoutMs), which
   the package's JavaScript has checked for their types; NULL with an
   exception pending if they are not what they should be. */
static call* call_read(napi_env env, napi_callback_info info) {
  size_t argc = 4;
  napi_value argv[4];
  if (napi_get_cb_info(env, info, &argc, argv, NULL, NULL) != napi_ok || argc != 4) {
    return invalid(env, "four arguments: key, helper, app, timeoutMs");
  }
  size_t helper_size;
  if (napi_get_value_string_utf8(env, argv[1], NULL, 0, &helper_size) != napi_ok) {
    return invalid(env, "helper must be a string");
  }
  napi_valuetype app_type;
  if (napi_typeof(env, argv[2], &app_type) != napi_ok) return NULL;
  const int derived = app_type != napi_undefined;
  void* app_bytes = NULL;
  size_t app_size = 0;
  bool is_buffer = false;
  if (app_type == napi_string) {
    if (napi_get_value_string_utf8(env, argv[2], NULL, 0, &app_size) != napi_ok) return NULL;
  } else if (derived) {
    if (napi_is_buffer(env, argv[2], &is_buffer) != napi_ok || !is_buffer ||
        napi_get_buffer_info(env, argv[2], &app_bytes, &app_size) != napi_ok) {
      return invalid(env, "app must be a string or a Uint8Array");
    }
  }
  call* c = malloc(sizeof *c + helper_size + 1 + app_size + 1);
  if (c == NULL) {
    napi_throw_error(env, "ERR_MEMORY_ALLOCATION_FAILED", "no memory for the call");
    return NULL;
  }
  memset(c, 0, sizeof *c);
  c->helper = c->data;
  c->app = (unsigned char*)c->data + helper_size + 1;
  c->app_size = app_size;
  c->derived = derived;
  size_t copied;
  napi_get_value_string_utf8(env, argv[1], c->helper, helper_size + 1, &copied);
  if (app_type == napi_string) {
    /* One byte more: napi writes a NUL after the text. */
    napi_get_value_string_utf8(env, argv[2], (char*)c->app, app_size + 1, &copied);
  } else if (app_size > 0) {
    memcpy(c->app, app_bytes, app_size);
  }
  if (!read_key(env, argv[0], &c->key) ||
      napi_get_value_uint32(env, argv[3], &c->timeout_ms) != napi_ok) {
    call_free(c);
    return invalid(env, "key's constants and timeoutMs must be numbers");
  }
  return c;
}

/* Runs c through the library: a bare helper name is looked for beside
   this add-on. */
static void call_run(call* c) {
  c->status = c->derived ? machine_id_query_derived_beside_module_keyed(
                               &c->key, c->helper, c->app, c->app_size, c->out, sizeof c->out,
                               c->timeout_ms)
                         : machine_id_query_beside_module_keyed(&c->key, c->helper, c->out,
                                                                sizeof c->out, c->timeout_ms);
}

/* The names of the library's statuses, for an Error's code: by the
   constants, whatever their numbers. */
static const char* status_name(machine_id_status status) {
  static const char* const names[] = {
      [machine_id_read] = "machine_id_read",
      [machine_id_refused] = "machine_id_refused",
      [machine_id_not_started] = "machine_id_not_started",
      [machine_id_timed_out] = "machine_id_timed_out",
      [machine_id_too_long] = "machine_id_too_long",
      [machine_id_failed] = "machine_id_failed",
      [machine_id_no_random] = "machine_id_no_random",
      [machine_id_bad_argument] = "machine_id_bad_argument",
      [machine_id_crypto_failed] = "machine_id_crypto_failed",
      [machine_id_bad_key] = "machine_id_bad_key",
      [machine_id_untrusted] = "machine_id_untrusted",
  };
  const size_t index = (size_t)status;
  return index < sizeof names / sizeof names[0] && names[index] != NULL
             ? names[index]
             : "machine_id_unknown_status";
}

/* What c came to: its identifier as a string, or an Error whose code names
   the status and whose status is its number. Returns 1 for an identifier. */
static int call_result(napi_env env, const call* c, napi_value* result) {
  if (c->status == machine_id_read) {
    return napi_create_string_utf8(env, c->out, NAPI_AUTO_LENGTH, result) == napi_ok;
  }
  napi_value code, message, number;
  napi_create_string_utf8(env, status_name(c->status), NAPI_AUTO_LENGTH, &code);
  napi_create_string_utf8(env, machine_id_status_text(c->status), NAPI_AUTO_LENGTH, &message);
  napi_create_error(env, code, message, result);
  napi_create_uint32(env, (uint32_t)c->status, &number);
  napi_set_named_property(env, *result, "status", number);
  return 0;
}

static napi_value query_sync(napi_env env, napi_callback_info info) {
  call* c = call_read(env, info);
  if (c == NULL) return NULL;
  call_run(c);
  napi_value result;
  if (!call_result(env, c, &result)) napi_throw(env, result);
  call_free(c);
  return result;
}

/* The JavaScript thread leaves c's meeting, and frees c if it was last. */
static void call_leave(call* c) {
  if (machine_id_node_meeting_leave(c->meeting)) call_free(c);
}

/* An environment torn down (a worker ended, the process exiting) while c
   runs: waits, at most c's timeout, for its thread to have made its last
   Node-API call, which it may not make once the way back is gone. */
static void call_teardown(void* argument) {
  call* c = argument;
  machine_id_node_meeting_await(c->meeting);
}

/* On the JavaScript thread, once c is done: settles its Promise (env is
   NULL when the environment is going and no JavaScript can run). */
static void call_settle(napi_env env, napi_value unused, void* context, void* data) {
  (void)unused;
  (void)context;
  call* c = data;
  if (env != NULL) {
    napi_remove_env_cleanup_hook(env, call_teardown, c);
    napi_value result;
    if (call_result(env, c, &result)) {
      napi_resolve_deferred(env, c->deferred, result);
    } else {
      napi_reject_deferred(env, c->deferred, result);
    }
  }
  call_leave(c);
}

/* The call's own thread: the whole call, then back to JavaScript. */
static void call_thread(void* argument) {
  call* c = argument;
  const napi_threadsafe_function back = c->back;
  machine_id_node_meeting* const meeting = c->meeting;
  call_run(c);
  /* After this c belongs to the JavaScript thread as much as to this one. */
  napi_call_threadsafe_function(back, c, napi_tsfn_blocking);
  napi_release_threadsafe_function(back, napi_tsfn_release);
  machine_id_node_meeting_arrive(meeting);
  if (machine_id_node_meeting_leave(meeting)) call_free(c);
}

static napi_value query_async(napi_env env, napi_callback_info info) {
  call* c = call_read(env, info);
  if (c == NULL) return NULL;
  napi_value promise, name;
  c->env = env;
  c->meeting = machine_id_node_meeting_create();
  if (c->meeting == NULL ||
      napi_create_string_utf8(env, "machineId", NAPI_AUTO_LENGTH, &name) != napi_ok ||
      napi_create_promise(env, &c->deferred, &promise) != napi_ok ||
      napi_create_threadsafe_function(env, NULL, NULL, name, 0, 1, NULL, NULL, NULL, call_settle,
                                      &c->back) != napi_ok) {
    goto refused;
  }
  /* Added after the way back's own hook, so run before it at teardown. */
  if (napi_add_env_cleanup_hook(env, call_teardown, c) != napi_ok) goto refused_back;
  if (!machine_id_node_thread_start(call_thread, c)) {
    napi_remove_env_cleanup_hook(env, call_teardown, c);
    goto refused_back;
  }
  return promise;
refused_back:
  napi_release_threadsafe_function(c->back, napi_tsfn_abort);
refused:
  if (c->meeting != NULL) {
    machine_id_node_meeting_arrive(c->meeting);
    machine_id_node_meeting_leave(c->meeting);
    machine_id_node_meeting_leave(c->meeting);
  }
  call_free(c);
  napi_throw_error(env, "ERR_MACHINE_ID_THREAD", "the call's thread could not be started");
  return NULL;
}

NAPI_MODULE_INIT() {
  const napi_property_descriptor functions[] = {
      {"querySync", NULL, query_sync, NULL, NULL, NULL, napi_enumerable, NULL},
      {"query", NULL, query_async, NULL, NULL, NULL, napi_enumerable, NULL},
  };
  if (napi_define_properties(env, exports, 2, functions) != napi_ok) return NULL;
  return exports;
}
