/* SPDX-License-Identifier: MIT
   machine-id: starts a helper through the caller library and prints the
   identifier it reports; for scripts, and for trying the helpers by hand. */

#include "machine_id_main.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "machine_id_caller.h"
#include "machine_id_derived.h"
#include "machine_id_query.h"

/* Beyond the library's status numbers, which may grow: usage and output
   errors (sysexits' EX_USAGE and EX_IOERR). */
enum { usage_status = 64, output_status = 74 };
enum { default_timeout_ms = 10000, identifier_capacity = 8192 };

static const char usage[] =
    "usage: machine-id [--app ID] [--timeout MS] [--verbose] HELPER\n"
    "       machine-id --pair [CHALLENGE]\n"
    "       machine-id -h | --help | --version\n"
    "Starts HELPER with a fresh challenge and its response and prints the\n"
    "identifier it writes. A HELPER without a directory is the file of that name\n"
    "beside machine-id itself. --timeout bounds the whole call: 1 to 4294967295\n"
    "ms (default 10000; 0 is a usage error).\n"
    "--verbose also tells the challenge and response on stderr. --pair prints a\n"
    "challenge (fresh, or the one given) and its response. --app prints in place\n"
    "of the identifier the one derived for application ID: HMAC-SHA256 keyed by\n"
    "the identifier, over ID, in hex.\n"
    "Exit status: 0 identifier read, 1 refused, 2 not started, 3 timed out,\n"
    "4 too long, 5 the helper failed, 6 no random source, 7 bad argument,\n"
    "8 crypto failed, 64 usage, 74 stdout could not be written.\n";

/* Flushes stdout: 0, or output_status after saying on stderr why not. */
static int flushed(void) {
  errno = 0;
  if (fflush(stdout) == 0 && !ferror(stdout)) return 0;
  fprintf(stderr, "machine-id: cannot write to stdout: %s\n",
          errno != 0 ? strerror(errno) : "write error");
  return output_status;
}

static int usage_error(void) {
  fputs(usage, stderr);
  return usage_status;
}

static int no_random(void) {
  fprintf(stderr, "machine-id: %s\n", machine_id_status_text(machine_id_no_random));
  return (int)machine_id_no_random;
}

/* Reads a whole decimal text in [minimum, maximum]; 0 if it is not one. */
static int parse_decimal(const char* text, long long minimum, long long maximum, long long* value) {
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
    return usage_error();
  }
  int32_t challenge = (int32_t)given;
  if (at == argc && !machine_id_fresh_challenge(&challenge)) return no_random();
  printf("%ld %ld\n", (long)challenge, (long)machine_id_response(challenge));
  return flushed();
}

int machine_id_main(int argc, char** argv) {
  long long timeout_ms = default_timeout_ms;
  int verbose = 0;
  const char* app = NULL;
  int at = 1;
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    fputs(usage, stdout);
    return flushed();
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    puts("machine-id " MACHINE_ID_VERSION);
    return flushed();
  }
  if (at < argc && strcmp(argv[at], "--pair") == 0) return print_pair(argc, argv, at + 1);
  for (; at < argc && strncmp(argv[at], "--", 2) == 0; ++at) {
    if (strcmp(argv[at], "--verbose") == 0) {
      verbose = 1;
    } else if (strcmp(argv[at], "--app") == 0 && at + 1 < argc) {
      app = argv[++at];
    } else if (strcmp(argv[at], "--timeout") == 0 && at + 1 < argc &&
               parse_decimal(argv[at + 1], 1, UINT32_MAX, &timeout_ms)) {
      ++at;
    } else {
      return usage_error();
    }
  }
  if (at + 1 != argc) return usage_error();
  const char* helper = argv[at];
  int32_t challenge = 0;
  if (!machine_id_fresh_challenge(&challenge)) return no_random();
  const int32_t response = machine_id_response(challenge);
  if (verbose) fprintf(stderr, "challenge %ld\nresponse %ld\n", (long)challenge, (long)response);
  static char identifier[identifier_capacity];
  const machine_id_status status =
      app != NULL
          ? machine_id_query_derived_with(helper, challenge, response, app, strlen(app), identifier,
                                          sizeof identifier, (uint32_t)timeout_ms)
          : machine_id_query_with(helper, challenge, response, identifier, sizeof identifier,
                                  (uint32_t)timeout_ms);
  if (status != machine_id_read) {
    fprintf(stderr, "machine-id: %s: %s\n", helper, machine_id_status_text(status));
    return (int)status;
  }
  printf("%s\n", identifier);
  return flushed();
}
