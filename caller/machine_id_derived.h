/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_DERIVED_H
#define MACHINE_ID_DERIVED_H

/* An identifier for one application, derived from the helper's: what a
   program sends to its server in place of the raw text. HMAC-SHA256 keyed by
   the identifier's bytes as the helper wrote them, over the application's
   id, as 64 lower-case hex digits, computed by the system's own crypto (CNG
   on Windows, CommonCrypto on macOS, GNU Nettle on Linux: its code linked
   in, or with MACHINE_ID_NETTLE=loaded libnettle.so.8 loaded by the first
   derivation; no crypto library is loaded before one). The raw identifier
   never leaves the call, and every buffer of the library's that held it is
   wiped on every path; the system's crypto may keep copies of the key in
   memory of its own, which no caller can clear (CNG under Wine keeps one in
   its heap). Link machine_id_derived, which brings machine_id_query. */

#include "machine_id_query.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The size out needs: 64 hex digits and a NUL. */
enum { machine_id_derived_capacity = 65 };

/* Runs helper as machine_id_query_keyed does, with key, and puts in out, in place of what
   it wrote, HMAC-SHA256(key: that identifier, message: the app_id_size
   bytes at app_id) in lower-case hex and a NUL. app_id may be any bytes,
   empty too (then NULL is allowed). The query's statuses, plus
   machine_id_crypto_failed; machine_id_bad_argument also for an app_id of
   NULL with a non-zero size or a capacity below machine_id_derived_capacity,
   and machine_id_too_long for an identifier of more than 4,096 bytes, read
   into a buffer of the call's own. out holds "" on every status but
   machine_id_read. */
machine_id_status MACHINE_ID_CALL
machine_id_query_derived_keyed(const machine_id_key* key, const char* helper, const void* app_id,
                               size_t app_id_size, char* out, size_t capacity, uint32_t timeout_ms);

/* As machine_id_query_derived_keyed, sending this challenge and response
   as they are (as machine_id_query_with does): no key is needed. */
machine_id_status MACHINE_ID_CALL machine_id_query_derived_with(
    const char* helper, int32_t challenge, int32_t response, const void* app_id, size_t app_id_size,
    char* out, size_t capacity, uint32_t timeout_ms);

/* As machine_id_query_derived_keyed, with a bare name looked for beside
   the module that holds the library's code (as
   machine_id_query_beside_module_keyed does). */
machine_id_status MACHINE_ID_CALL machine_id_query_derived_beside_module_keyed(
    const machine_id_key* key, const char* helper, const void* app_id, size_t app_id_size,
    char* out, size_t capacity, uint32_t timeout_ms);

#ifdef _WIN32
/* As machine_id_query_derived_keyed and machine_id_query_derived_with, with
   helper as Windows holds paths (UTF-16). */
machine_id_status MACHINE_ID_CALL machine_id_query_derived_keyed_w(
    const machine_id_key* key, const wchar_t* helper, const void* app_id, size_t app_id_size,
    char* out, size_t capacity, uint32_t timeout_ms);
machine_id_status MACHINE_ID_CALL machine_id_query_derived_with_w(
    const wchar_t* helper, int32_t challenge, int32_t response, const void* app_id,
    size_t app_id_size, char* out, size_t capacity, uint32_t timeout_ms);
/* As machine_id_query_derived_beside_module_keyed, with helper in UTF-16. */
machine_id_status MACHINE_ID_CALL machine_id_query_derived_beside_module_keyed_w(
    const machine_id_key* key, const wchar_t* helper, const void* app_id, size_t app_id_size,
    char* out, size_t capacity, uint32_t timeout_ms);
#endif

#ifdef __cplusplus
}
#endif

#endif
