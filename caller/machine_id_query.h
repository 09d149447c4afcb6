/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_QUERY_H
#define MACHINE_ID_QUERY_H

/* The calling program's way to the helpers: start one with a fresh
   challenge and its response, bound to one processor, and read what it
   writes. C99 or C++; Windows and POSIX. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum machine_id_status {
  machine_id_read = 0,         /* the identifier is in out */
  machine_id_refused = 1,      /* the helper ended without writing anything */
  machine_id_not_started = 2,  /* no such helper, or it could not be started or bound */
  machine_id_timed_out = 3,    /* the helper outran the timeout and was ended */
  machine_id_too_long = 4      /* the helper wrote more than out holds and was ended */
} machine_id_status;

/* Starts helper (a path; on POSIX a bare name is looked up in PATH) with a
   fresh challenge from the system's random source and its response, reads
   its output to the end into out as a NUL-terminated text of at most
   capacity - 1 bytes, and waits for it to end, at most timeout_ms
   milliseconds in all. Leaves no process, descriptor or handle behind. */
machine_id_status machine_id_query(const char* helper, char* out, size_t capacity,
                                   uint32_t timeout_ms);

/* As machine_id_query, sending this challenge and response as they are,
   for a caller that picks its own pair (machine_id_fresh_challenge and
   machine_id_response give the one machine_id_query sends). */
machine_id_status machine_id_query_with(const char* helper, int32_t challenge, int32_t response,
                                        char* out, size_t capacity, uint32_t timeout_ms);

/* A fresh challenge inside the band where both helpers agree, from the
   system's random source; zero, which the default key agrees, if the source
   gives nothing. */
int32_t machine_id_fresh_challenge(void);

/* A short English description of a status, for messages. */
const char* machine_id_status_text(machine_id_status status);

#ifdef __cplusplus
}
#endif

#endif
