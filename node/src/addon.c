/* SPDX-License-Identifier: MIT */
/* The package's add-on: each call goes to the library as it is,
   with the key the application gives, which stays in no memory of ours
   past the call. Node-API alone, so that one build serves every Node from
   18 on and Electron. */
#include <node_api.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "call_thread.h"
#include "machine_id_derived.h"

/* The room for an identifier: the most the derived call reads too. */
enum { identifier_capacity = 4097 };

/* One call: what it was given, and what it came to. It lives in an
   ArrayBuffer of its own, which Node allocates and frees: the helper and
   the application's id are of any length, too long for a stack. */
typedef struct call {
  machine_id_key key;
  uint32_t timeout_ms;
  int derived;
  size_t app_size;
  machine_id_status status;
  char out[identifier_capacity];
  /* The asynchronous call's: where its thread meets the JavaScript one,
     what keeps the ArrayBuffer alive, the Promise it settles and the way
     back to the JavaScript thread. */
  machine_id_node_meeting meeting;
  napi_env env;
  napi_ref holder;
  napi_deferred deferred;
  napi_threadsafe_function back;
  /* The whole ArrayBuffer's bytes; after this struct in it, the meeting's
     lock (asynchronous calls), the helper, NUL-terminated, then the
     application's id. */
  size_t size;
  char* helper;
  unsigned char* app;
} call;

/* The strictest alignment of C's types, which malloc's (and so an
   ArrayBuffer's) bytes have, and the lock after the call needs. */
typedef union aligned {
  long double real;
  long long integer;
  void* pointer;
  void (*function)(void);
} aligned;
typedef struct aligned_probe {
  char first;
  aligned second;
} aligned_probe;
enum { alignment = offsetof(aligned_probe, second) };
/* Where a call's lock starts in its ArrayBuffer: after the call, aligned. */
enum { call_head = (sizeof(call) + alignment - 1) / alignment * alignment };

/* Wipes what c held: the key, the application's id, the identifier. */
static void call_wipe(call* c) {
  volatile unsigned char* bytes = (volatile unsigned char*)c;
  const size_t size = c->size;
  for (size_t i = 0; i < size; i++) bytes[i] = 0;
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
   the package's JavaScript has checked for their types, in a new
   ArrayBuffer (holder) with lock_size bytes for a lock; NULL with an
   exception pending if they are not what they should be. */
static call* call_read(napi_env env, napi_callback_info info, size_t lock_size,
                       napi_value* holder) {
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
  const size_t helper_offset = call_head + lock_size;
  const size_t size = helper_offset + helper_size + 1 + app_size + 1;
  void* bytes;
  if (napi_create_arraybuffer(env, size, &bytes, holder) != napi_ok ||
      (uintptr_t)bytes % alignment != 0) {
    napi_throw_error(env, "ERR_MEMORY_ALLOCATION_FAILED", "no memory for the call");
    return NULL;
  }
  call* c = bytes;
  memset(c, 0, sizeof *c);
  c->size = size;
  c->helper = (char*)bytes + helper_offset;
  c->app = (unsigned char*)c->helper + helper_size + 1;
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
    call_wipe(c);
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
  /* The ArrayBuffer lives while this function's handles do: as long as the call. */
  napi_value holder;
  call* c = call_read(env, info, 0, &holder);
  if (c == NULL) return NULL;
  call_run(c);
  napi_value result;
  if (!call_result(env, c, &result)) napi_throw(env, result);
  call_wipe(c);
  return result;
}

/* The asynchronous call's ArrayBuffer is kept alive by c->holder, a
   reference the JavaScript thread alone makes and deletes. Who touches c:
   - until its thread starts, the JavaScript thread;
   - then its thread, but for the meeting, which the JavaScript thread
     awaits when the environment is torn down;
   - once the thread has queued c back, the JavaScript thread reads what
     it came to, while the thread touches its meeting alone, arriving last;
   - once the thread has arrived, the JavaScript thread alone, which then
     releases c: after settling its Promise, or at teardown after the wait.
   Node may free the ArrayBuffer only once that reference is deleted: never
   while the thread may still touch it. */

/* Once c's thread has arrived (or, never started, someone in its place):
   ends the meeting, wipes c and lets go of its ArrayBuffer. */
static void call_release(call* c) {
  machine_id_node_meeting_await(&c->meeting);
  machine_id_node_meeting_end(&c->meeting);
  const napi_env env = c->env;
  const napi_ref holder = c->holder;
  call_wipe(c);
  if (holder != NULL) napi_delete_reference(env, holder);
}

/* An environment torn down (a worker ended, the process exiting) while c
   runs: waits, at most c's timeout, for its thread to have made its last
   Node-API call, which it may not make once the way back is gone, and
   its last touch of c. */
static void call_teardown(void* argument) {
  call* c = argument;
  machine_id_node_meeting_await(&c->meeting);
}

/* On the JavaScript thread, once c is done: settles its Promise (env is
   NULL when the environment is going and no JavaScript can run; the
   way back holds the environment, and so c->env, until it is gone). */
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
  call_release(c);
}

/* The call's own thread: the whole call, then back to JavaScript. */
void machine_id_node_call_thread(void* argument) {
  call* c = argument;
  call_run(c);
  const napi_threadsafe_function back = c->back;
  napi_call_threadsafe_function(back, c, napi_tsfn_blocking);
  napi_release_threadsafe_function(back, napi_tsfn_release);
  machine_id_node_meeting_arrive(&c->meeting);
}

/* Throws the Error of a call whose thread could not be started; returns NULL. */
static napi_value thread_refused(napi_env env) {
  napi_throw_error(env, "ERR_MACHINE_ID_THREAD", "the call's thread could not be started");
  return NULL;
}

static napi_value query_async(napi_env env, napi_callback_info info) {
  napi_value holder, promise, name;
  call* c = call_read(env, info, machine_id_node_lock_size(), &holder);
  if (c == NULL) return NULL;
  c->env = env;
  if (!machine_id_node_meeting_init(&c->meeting, (char*)c + call_head)) {
    call_wipe(c);
    return thread_refused(env);
  }
  if (napi_create_reference(env, holder, 1, &c->holder) != napi_ok ||
      napi_create_string_utf8(env, "machineId", NAPI_AUTO_LENGTH, &name) != napi_ok ||
      napi_create_promise(env, &c->deferred, &promise) != napi_ok ||
      napi_create_threadsafe_function(env, NULL, NULL, name, 0, 1, NULL, NULL, NULL, call_settle,
                                      &c->back) != napi_ok) {
    goto refused;
  }
  /* Added after the way back's own hook, so run before it at teardown. */
  if (napi_add_env_cleanup_hook(env, call_teardown, c) != napi_ok) goto refused_back;
  if (!machine_id_node_thread_start(c)) {
    napi_remove_env_cleanup_hook(env, call_teardown, c);
    goto refused_back;
  }
  return promise;
refused_back:
  napi_release_threadsafe_function(c->back, napi_tsfn_abort);
refused:
  machine_id_node_meeting_arrive(&c->meeting); /* in place of the thread */
  call_release(c);
  return thread_refused(env);
}

NAPI_MODULE_INIT() {
  const napi_property_descriptor functions[] = {
      {"querySync", NULL, query_sync, NULL, NULL, NULL, napi_enumerable, NULL},
      {"query", NULL, query_async, NULL, NULL, NULL, napi_enumerable, NULL},
  };
  if (napi_define_properties(env, exports, 2, functions) != napi_ok) return NULL;
  return exports;
}
