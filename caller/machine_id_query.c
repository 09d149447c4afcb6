/* SPDX-License-Identifier: MIT
   The platform-independent half of the query: the arguments, the pair and
   their decimal form, where a bare name is looked for, what a helper's end
   makes of its output, what each status says, and the entry points for
   UTF-8 helper paths. */

#include "machine_id_query.h"

#include <string.h>

#include "helper_process.h"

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

/* The unit at index at of path. */
static uint32_t unit_at(helper_name path, size_t at) {
  return path.utf8 != NULL ? (uint8_t)path.utf8[at] : (uint32_t)path.wide[at];
}

/* The length of path in units, or limit if it is not shorter. */
static size_t units(helper_name path, size_t limit) {
  size_t n = 0;
  while (n < limit && unit_at(path, n) != 0) ++n;
  return n;
}

/* Whether helper is a non-empty text. */
static int named(helper_name helper) {
  return helper.utf8 != NULL ? helper.utf8[0] != '\0'
                             : helper.wide != NULL && helper.wide[0] != L'\0';
}

machine_id_status machine_id_helper_locate(helper_name helper, machine_id_path_buffer buffer,
                                           helper_name* file) {
  size_t at = 0;
  while (unit_at(helper, at) != 0 && !machine_id_helper_separates(helper, at)) ++at;
  if (unit_at(helper, at) != 0) {
    /* A path the system cannot take is the caller's mistake, not a missing helper. */
    const size_t limit = machine_id_helper_path_limit();
    if (units(helper, limit) == limit) return machine_id_bad_argument;
    *file = helper;
    return machine_id_read;
  }
  const helper_name own = {buffer.utf8, buffer.wide, 0};
  size_t folder = helper.beside_module ? machine_id_helper_module_path(buffer)
                                       : machine_id_helper_own_path(buffer);
  while (folder > 0 && !machine_id_helper_separates(own, folder - 1)) --folder;
  if (folder == 0) return machine_id_not_started;
  const size_t name = units(helper, buffer.capacity);
  if (name >= buffer.capacity - folder) return machine_id_bad_argument;
  if (buffer.utf8 != NULL) {
    memcpy(buffer.utf8 + folder, helper.utf8, name + 1);
  } else {
    memcpy(buffer.wide + folder, helper.wide, (name + 1) * sizeof *buffer.wide);
  }
  *file = own;
  return machine_id_helper_trusted(own);
}

/* The one lookup of every call, and of machine_id_locate: helper in the
   platform's units, then located by the rule above, in storage; file as
   machine_id_helper_locate sets it. */
static machine_id_status find(helper_name helper, machine_id_lookup_storage* storage,
                              helper_name* file) {
  helper_name name = {NULL, NULL, 0};
  const machine_id_status status = machine_id_helper_in_units(helper, storage, &name);
  if (status != machine_id_read) return status;
  return machine_id_helper_locate(name, machine_id_helper_buffer(storage), file);
}

/* Makes buffer "", in its units. */
static void blank(machine_id_path_buffer buffer) {
  if (buffer.utf8 != NULL) {
    buffer.utf8[0] = '\0';
  } else {
    buffer.wide[0] = L'\0';
  }
}

machine_id_status machine_id_helper_locate_into(helper_name helper, machine_id_path_buffer told) {
  if (told.capacity == 0 || (told.utf8 == NULL && told.wide == NULL)) {
    return machine_id_bad_argument;
  }
  blank(told);
  if (!named(helper)) return machine_id_bad_argument;
  const machine_id_held_off held = machine_id_helper_hold_off();
  machine_id_lookup_storage storage;
  helper_name file = {NULL, NULL, 0};
  const machine_id_status status = find(helper, &storage, &file);
  machine_id_helper_give_back(held);
  if (file.utf8 == NULL && file.wide == NULL) return status; /* no file named */
  if (!machine_id_helper_tell(file, told)) {
    blank(told);
    return machine_id_bad_argument;
  }
  return status;
}

/* The status rule: what the helper wrote counts only when it ended with
   status 0 (or was reaped by someone else, when how it ended is not known)
   and holds no NUL byte; nothing at all is a refusal. out ends up
   holding the identifier, or "". */
static machine_id_status verdict(machine_id_helper_outcome outcome, char* out) {
  machine_id_status status = outcome.status;
  if (status == machine_id_read && (!(outcome.exited_0 || outcome.reaped_elsewhere) ||
                                    memchr(out, '\0', outcome.filled) != NULL)) {
    status = machine_id_failed;
  }
  if (status == machine_id_read && outcome.filled == 0) status = machine_id_refused;
  out[status == machine_id_read ? outcome.filled : 0] = '\0';
  return status;
}

machine_id_status machine_id_query_helper(helper_name helper, helper_pair pair, char* out,
                                          size_t capacity, uint32_t timeout_ms) {
  if (out != NULL && capacity > 0) out[0] = '\0';
  if (!named(helper) || out == NULL || capacity == 0) return machine_id_bad_argument;
  if (pair.fresh && machine_id_key_band(pair.key) < 0) return machine_id_bad_key;
  if (timeout_ms == 0) return machine_id_timed_out;
  if (pair.fresh) {
    if (!machine_id_key_fresh_challenge(pair.key, &pair.challenge)) return machine_id_no_random;
    pair.response = machine_id_key_response(pair.key, pair.challenge);
  }
  char challenge_text[12], response_text[12];
  format_decimal(pair.challenge, challenge_text);
  format_decimal(pair.response, response_text);
  const machine_id_held_off held = machine_id_helper_hold_off();
  /* The deadline covers the lookup too: timeout_ms is for the call in all. */
  const uint64_t deadline_ms = machine_id_helper_clock_ms() + timeout_ms;
  machine_id_lookup_storage storage;
  helper_name file = {NULL, NULL, 0};
  machine_id_helper_outcome outcome = {find(helper, &storage, &file), 0, 0, 0};
  if (outcome.status == machine_id_read) {
    outcome =
        machine_id_helper_run(file, challenge_text, response_text, out, capacity, deadline_ms);
  }
  machine_id_helper_give_back(held);
  return verdict(outcome, out);
}

machine_id_status machine_id_query_with(const char* helper, int32_t challenge, int32_t response,
                                        char* out, size_t capacity, uint32_t timeout_ms) {
  const helper_name name = {helper, NULL, 0};
  return machine_id_query_helper(name, helper_pair_given(challenge, response), out, capacity,
                                 timeout_ms);
}

machine_id_status machine_id_query_keyed(const machine_id_key* key, const char* helper, char* out,
                                         size_t capacity, uint32_t timeout_ms) {
  const helper_name name = {helper, NULL, 0};
  return machine_id_query_helper(name, helper_pair_fresh(key), out, capacity, timeout_ms);
}

machine_id_status machine_id_query_beside_module_keyed(const machine_id_key* key,
                                                       const char* helper, char* out,
                                                       size_t capacity, uint32_t timeout_ms) {
  const helper_name name = {helper, NULL, 1};
  return machine_id_query_helper(name, helper_pair_fresh(key), out, capacity, timeout_ms);
}

machine_id_status machine_id_locate(const char* helper, int beside_module, char* path,
                                    size_t capacity) {
  const helper_name name = {helper, NULL, beside_module != 0};
  const machine_id_path_buffer told = {path, NULL, capacity};
  return machine_id_helper_locate_into(name, told);
}

const char* machine_id_status_text(machine_id_status status) {
  switch (status) {
    case machine_id_read:
      return "identifier read";
    case machine_id_refused:
      return "refused: the helper wrote nothing";
    case machine_id_not_started:
      return "the helper could not be started";
    case machine_id_timed_out:
      return "the helper did not end in time and was stopped, or left running where it may not be "
             "signalled";
    case machine_id_too_long:
      return "the helper wrote more than fits and was stopped, or left running where it may not be "
             "signalled";
    case machine_id_failed:
      return "the helper failed: it died, exited non-zero or wrote a NUL byte";
    case machine_id_no_random:
      return "the system's random source failed: nothing was started";
    case machine_id_bad_argument:
      return "bad argument: no helper or buffer, or a path that is not UTF-8 or does not fit";
    case machine_id_crypto_failed:
      return "the system's crypto failed: no identifier derived (on Linux: Nettle could not be "
             "loaded, which the next derivation tries again)";
    case machine_id_bad_key:
      return "bad key: none given, or one whose constants or band the library refuses";
    case machine_id_untrusted:
      return "not started: another user could have put the helper there or replaced it (it, or a "
             "folder above it, is another user's or writable by others)";
  }
  return "unknown status";
}
