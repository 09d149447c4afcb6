/* SPDX-License-Identifier: MIT
   The platform-independent half of the query: the challenge, its response
   and their decimal form. */

#include "machine_id_query.h"

#include "helper_process.h"
#include "machine_id_caller.h"

/* The decimal form of value into text (12 bytes hold any int32_t and a NUL). */
static void format_decimal(int32_t value, char text[12]) {
  char digits[10];
  int count = 0;
  /* Through unsigned arithmetic: the magnitude of INT32_MIN has no int32_t. */
  uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
  do {
    digits[count++] = (char)('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0u);
  int at = 0;
  if (value < 0) text[at++] = '-';
  while (count > 0) text[at++] = digits[--count];
  text[at] = '\0';
}

int32_t machine_id_fresh_challenge(void) {
  /* The widest band around zero whose every challenge the key agrees: draw
     from [-2^(b-1), 2^(b-1)), narrowing while draws fall outside. Each width
     has its own draws, all read from the random source at once. */
  enum { widths = 31, draws_per_width = 16 };
  uint32_t draws[widths][draws_per_width];
  if (!helper_random_bytes(draws, sizeof draws)) return 0;
  for (int bits = 32; bits > 1; --bits) {
    const uint32_t span_mask = bits == 32 ? UINT32_MAX : ((uint32_t)1 << bits) - 1u;
    const uint32_t half = (uint32_t)1 << (bits - 1);
    for (int i = 0; i < draws_per_width; ++i) {
      /* (draw mod 2^b) - 2^(b-1), kept in unsigned arithmetic until it fits. */
      const uint32_t offset = draws[32 - bits][i] & span_mask;
      const int32_t candidate =
          offset >= half ? (int32_t)(offset - half) : -(int32_t)(half - offset - 1u) - 1;
      if (machine_id_challenge_agreed(candidate)) return candidate;
    }
  }
  return 0;
}

machine_id_status machine_id_query_with(const char* helper, int32_t challenge, int32_t response,
                                        char* out, size_t capacity, uint32_t timeout_ms) {
  if (capacity > 0) out[0] = '\0';
  if (helper == NULL || helper[0] == '\0' || out == NULL || capacity == 0) {
    return machine_id_not_started;
  }
  char challenge_text[12], response_text[12];
  format_decimal(challenge, challenge_text);
  format_decimal(response, response_text);
  return helper_run(helper, challenge_text, response_text, out, capacity, timeout_ms);
}

machine_id_status machine_id_query(const char* helper, char* out, size_t capacity,
                                   uint32_t timeout_ms) {
  const int32_t challenge = machine_id_fresh_challenge();
  return machine_id_query_with(helper, challenge, machine_id_response(challenge), out, capacity,
                               timeout_ms);
}

const char* machine_id_status_text(machine_id_status status) {
  switch (status) {
    case machine_id_read: return "identifier read";
    case machine_id_refused: return "refused: the helper wrote nothing";
    case machine_id_not_started: return "the helper could not be started";
    case machine_id_timed_out: return "the helper did not end in time and was stopped";
    case machine_id_too_long: return "the helper wrote more than fits and was stopped";
  }
  return "unknown status";
}
