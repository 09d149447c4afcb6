/* SPDX-License-Identifier: MIT
   machine-id: starts a helper through the caller library and prints the
   identifier it reports; for scripts, and for trying the helpers by hand. */

#include "machine_id_main.h"

#include <stdio.h>
#include <string.h>

#include "machine_id_caller.h"
#include "machine_id_query.h"

enum { usage_status = 64, default_timeout_ms = 10000, identifier_capacity = 8192 };

static const char usage[] =
    "usage: machine-id [--timeout MS] [--verbose] HELPER\n"
    "       machine-id --pair [CHALLENGE]\n"
    "Starts HELPER with a fresh challenge and its response and prints the\n"
    "identifier it writes. --verbose also tells the challenge and response on\n"
    "stderr. --pair prints a challenge (fresh, or the one given) and its response.\n"
    "Exit status: 0 identifier read, 1 refused, 2 not started, 3 timed out,\n"
    "4 too long, 64 usage.\n";

/* Reads a whole decimal text in [minimum, maximum]; 0 if it is not one. */
static int parse_decimal(const char* text, long long minimum, long long maximum,
                         long long* value) {
  const char* p = text;
  const int negative = *p == '-';
  if (negative) ++p;
  if (*p == '\0') return 0;
  long long magnitude = 0;
  for (; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9' || magnitude > 9999999999LL) return 0;
    magnitude = magnitude * 10 + (*p - '0');
  }
  *value = negative ? -magnitude : magnitude;
  return *value >= minimum && *value <= maximum;
}

static int print_pair(int argc, char** argv, int at) {
  long long given = 0;
  if (at + 1 < argc || (at < argc && !parse_decimal(argv[at], INT32_MIN, INT32_MAX, &given))) {
    fputs(usage, stderr);
    return usage_status;
  }
  const int32_t challenge = at < argc ? (int32_t)given : machine_id_fresh_challenge();
  printf("%ld %ld\n", (long)challenge, (long)machine_id_response(challenge));
  return fflush(stdout) == 0 ? 0 : 1;
}

int machine_id_main(int argc, char** argv) {
  long long timeout_ms = default_timeout_ms;
  int verbose = 0;
  int at = 1;
  if (at < argc && strcmp(argv[at], "--pair") == 0) return print_pair(argc, argv, at + 1);
  for (; at < argc && strncmp(argv[at], "--", 2) == 0; ++at) {
    if (strcmp(argv[at], "--verbose") == 0) {
      verbose = 1;
    } else if (strcmp(argv[at], "--timeout") == 0 && at + 1 < argc &&
               parse_decimal(argv[at + 1], 1, UINT32_MAX, &timeout_ms)) {
      ++at;
    } else {
      fputs(usage, stderr);
      return usage_status;
    }
  }
  if (at + 1 != argc) {
    fputs(usage, stderr);
    return usage_status;
  }
  const char* helper = argv[at];
  const int32_t challenge = machine_id_fresh_challenge();
  const int32_t response = machine_id_response(challenge);
  if (verbose) fprintf(stderr, "challenge %ld\nresponse %ld\n", (long)challenge, (long)response);
  static char identifier[identifier_capacity];
  const machine_id_status status = machine_id_query_with(helper, challenge, response, identifier,
                                                         sizeof identifier, (uint32_t)timeout_ms);
  if (status != machine_id_read) {
    fprintf(stderr, "machine-id: %s: %s\n", helper, machine_id_status_text(status));
    return (int)status;
  }
  printf("%s\n", identifier);
  return fflush(stdout) == 0 ? 0 : 1;
}
