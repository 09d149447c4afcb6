/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_CALLER_H
#define MACHINE_ID_CALLER_H

/* The calling program's half of the handshake with cpu-fingerprint and
   platform-uuid, with the key the helpers were built with (machine_id_key.h)
   compiled into the program's own code: the response to send with a
   challenge, and the library's calls that take a key, each with this key.
   The libraries hold no key: a program that includes this header holds its
   tree's. C99 or C++. */

#include <stdint.h>

#include "machine_id_derived.h"
#include "machine_id_formula.h"
#include "machine_id_key.h"
#include "machine_id_query.h"

#ifdef __cplusplus
extern "C" {
#endif

/* This build's key as the library takes it. */
static inline machine_id_key machine_id_compiled_key(void) {
  const machine_id_key key = {MACHINE_ID_FIRST_MASK, MACHINE_ID_MULTIPLIER, MACHINE_ID_SECOND_MASK,
                              MACHINE_ID_ADDEND};
  return key;
}

/* The exact value of the formula for a challenge, under this build's key. */
static inline int64_t machine_id_exact_response(int32_t challenge) {
  return machine_id_formula_exact(challenge, MACHINE_ID_FIRST_MASK, MACHINE_ID_MULTIPLIER,
                                  MACHINE_ID_SECOND_MASK, MACHINE_ID_ADDEND);
}

/* Non-zero when both helpers accept the same response for this challenge,
   that is when the exact value fits a signed 32-bit integer. Use only such
   challenges: for the others platform-uuid accepts no response at all. */
static inline int machine_id_challenge_agreed(int32_t challenge) {
  const int64_t exact = machine_id_exact_response(challenge);
  return exact >= INT32_MIN && exact <= INT32_MAX;
}

/* The response to send as a decimal argument: the exact value for an agreed
   challenge; for any other, the low 32 bits that cpu-fingerprint accepts. */
static inline int32_t machine_id_response(int32_t challenge) {
  return machine_id_formula_response(challenge, MACHINE_ID_FIRST_MASK, MACHINE_ID_MULTIPLIER,
                                     MACHINE_ID_SECOND_MASK, MACHINE_ID_ADDEND);
}

/* machine_id_key_fresh_challenge with this build's key: drawn from its band
   (MACHINE_ID_BAND_BITS); 1, or 0 if the random source fails. */
static inline int machine_id_fresh_challenge(int32_t* challenge) {
  const machine_id_key key = machine_id_compiled_key();
  return machine_id_key_fresh_challenge(&key, challenge);
}

/* machine_id_query_keyed with this build's key. */
static inline machine_id_status machine_id_query(const char* helper, char* out, size_t capacity,
                                                 uint32_t timeout_ms) {
  const machine_id_key key = machine_id_compiled_key();
  return machine_id_query_keyed(&key, helper, out, capacity, timeout_ms);
}

/* machine_id_query_beside_module_keyed with this build's key. */
static inline machine_id_status machine_id_query_beside_module(const char* helper, char* out,
                                                               size_t capacity,
                                                               uint32_t timeout_ms) {
  const machine_id_key key = machine_id_compiled_key();
  return machine_id_query_beside_module_keyed(&key, helper, out, capacity, timeout_ms);
}

/* machine_id_query_derived_keyed with this build's key (link machine_id_derived). */
static inline machine_id_status machine_id_query_derived(const char* helper, const void* app_id,
                                                         size_t app_id_size, char* out,
                                                         size_t capacity, uint32_t timeout_ms) {
  const machine_id_key key = machine_id_compiled_key();
  return machine_id_query_derived_keyed(&key, helper, app_id, app_id_size, out, capacity,
                                        timeout_ms);
}

/* machine_id_query_derived_beside_module_keyed with this build's key. */
static inline machine_id_status machine_id_query_derived_beside_module(const char* helper,
                                                                       const void* app_id,
                                                                       size_t app_id_size,
                                                                       char* out, size_t capacity,
                                                                       uint32_t timeout_ms) {
  const machine_id_key key = machine_id_compiled_key();
  return machine_id_query_derived_beside_module_keyed(&key, helper, app_id, app_id_size, out,
                                                      capacity, timeout_ms);
}

#ifdef _WIN32
/* The UTF-16 forms of the four calls above, with this build's key. */
static inline machine_id_status machine_id_query_w(const wchar_t* helper, char* out,
                                                   size_t capacity, uint32_t timeout_ms) {
  const machine_id_key key = machine_id_compiled_key();
  return machine_id_query_keyed_w(&key, helper, out, capacity, timeout_ms);
}
static inline machine_id_status machine_id_query_beside_module_w(const wchar_t* helper, char* out,
                                                                 size_t capacity,
                                                                 uint32_t timeout_ms) {
  const machine_id_key key = machine_id_compiled_key();
  return machine_id_query_beside_module_keyed_w(&key, helper, out, capacity, timeout_ms);
}
static inline machine_id_status machine_id_query_derived_w(const wchar_t* helper,
                                                           const void* app_id, size_t app_id_size,
                                                           char* out, size_t capacity,
                                                           uint32_t timeout_ms) {
  const machine_id_key key = machine_id_compiled_key();
  return machine_id_query_derived_keyed_w(&key, helper, app_id, app_id_size, out, capacity,
                                          timeout_ms);
}
static inline machine_id_status machine_id_query_derived_beside_module_w(const wchar_t* helper,
                                                                         const void* app_id,
                                                                         size_t app_id_size,
                                                                         char* out, size_t capacity,
                                                                         uint32_t timeout_ms) {
  const machine_id_key key = machine_id_compiled_key();
  return machine_id_query_derived_beside_module_keyed_w(&key, helper, app_id, app_id_size, out,
                                                        capacity, timeout_ms);
}
#endif

#ifdef __cplusplus
}
#endif

#endif
