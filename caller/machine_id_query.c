/* SPDX-License-Identifier: MIT
   The platform-independent half of the query: the arguments, the pair and
   their decimal form, and what each status says. */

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

machine_id_status machine_id_query_helper(helper_name helper, int fresh, int32_t challenge,
                                          int32_t response, char* out, size_t capacity,
                                          uint32_t timeout_ms) {
  if (out != NULL && capacity > 0) out[0] = '\0';
  const int named = helper.utf8 != NULL   ? helper.utf8[0] != '\0'
                    : helper.wide != NULL ? helper.wide[0] != L'\0'
                                          : 0;
  if (!named || out == NULL || capacity == 0) return machine_id_bad_argument;
  if (timeout_ms == 0) return machine_id_timed_out;
  if (fresh) {
    if (!machine_id_fresh_challenge(&challenge)) return machine_id_no_random;
    response = machine_id_response(challenge);
  }
  char challenge_text[12], response_text[12];
  format_decimal(challenge, challenge_text);
  format_decimal(response, response_text);
  return machine_id_helper_run(helper, challenge_text, response_text, out, capacity, timeout_ms);
}

machine_id_status machine_id_query_with(const char* helper, int32_t challenge, int32_t response,
                                        char* out, size_t capacity, uint32_t timeout_ms) {
  const helper_name name = {helper, NULL};
  return machine_id_query_helper(name, 0, challenge, response, out, capacity, timeout_ms);
}

machine_id_status machine_id_query(const char* helper, char* out, size_t capacity,
                                   uint32_t timeout_ms) {
  const helper_name name = {helper, NULL};
  return machine_id_query_helper(name, 1, 0, 0, out, capacity, timeout_ms);
}

const char* machine_id_status_text(machine_id_status status) {
  switch (status) {
    case machine_id_read: return "identifier read";
    case machine_id_refused: return "refused: the helper wrote nothing";
    case machine_id_not_started: return "the helper could not be started";
    case machine_id_timed_out: return "the helper did not end in time and was stopped";
    case machine_id_too_long: return "the helper wrote more than fits and was stopped";
    case machine_id_failed:
      return "the helper failed: it died, exited non-zero or wrote a NUL byte";
    case machine_id_no_random: return "the system's random source failed: nothing was started";
    case machine_id_bad_argument:
      return "bad argument: no helper or buffer, or a path that is not UTF-8 or does not fit";
    case machine_id_crypto_failed:
      return "the system's crypto failed: no identifier derived";
  }
  return "unknown status";
}
