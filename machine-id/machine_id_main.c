/* SPDX-License-Identifier: MIT
   machine-id: starts a helper through the library and prints the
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
enum { default_timeout_ms = 10000, identifier_capacity = 8192, path_capacity = 4096 };

static const char synopsis[] =
    "usage: machine-id [--app ID] [--key KEY] [--timeout MS] [--verbose] [--] HELPER\n"
    "       machine-id --pair [--key KEY] [CHALLENGE]\n"
    "       machine-id -h | --help | --version\n";
static const char details[] =
    "Starts HELPER with a fresh challenge and its response and prints the\n"
    "identifier it writes. A HELPER without a directory is the file of that name\n"
    "beside machine-id itself; after --, HELPER may begin with a dash. --timeout\n"
    "bounds the whole call: 1 to 4294967295 ms (default 10000; 0 is a usage\n"
    "error). Each option may be given once.\n"
    "--verbose also tells on stderr the file HELPER means, the challenge and\n"
    "response, and why HELPER was not started if it was not. --pair prints a\n"
    "challenge (fresh, or the one given) and its response. --app prints in place\n"
    "of the identifier the one derived for application ID: HMAC-SHA256 keyed by\n"
    "the identifier, over ID, in hex.\n"
    "--key FIRST,MULTIPLIER,SECOND,ADDEND gives the key of the helpers' tree (its\n"
    "HANDSHAKE_FIRST_MASK, HANDSHAKE_MULTIPLIER, HANDSHAKE_SECOND_MASK and\n"
    "HANDSHAKE_ADDEND, four decimals) in place of the one machine-id was built\n"
    "with, so that one machine-id tries any tree's helpers; a key whose band is\n"
    "below [-2^16, 2^16) is warned of on stderr, one below [-2^12, 2^12) refused.\n"
    "Exit status: 0 identifier read, 1 refused, 2 not started, 3 timed out,\n"
    "4 too long, 5 the helper failed, 6 no random source, 7 bad argument,\n"
    "8 crypto failed, 9 bad key, 10 untrusted (HELPER or a folder above it is\n"
    "another user's or writable by others), 64 usage, 74 stdout could not be\n"
    "written (a closed pipe too).\n";

/* Flushes stdout: 0, or output_status after saying on stderr why not. */
static int flushed(void) {
  errno = 0;
  if (fflush(stdout) == 0 && !ferror(stdout)) return 0;
  fprintf(stderr, "machine-id: cannot write to stdout: %s\n",
          errno != 0 ? strerror(errno) : "write error");
  return output_status;
}

/* Says what was wrong with the arguments ("what" and "which"), then the
   synopsis; returns usage_status. */
static int usage_error(const char* what, const char* which) {
  fprintf(stderr, "machine-id: %s%s\n%s", what, which, synopsis);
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

/* Reads KEY, four decimals from 0 to 2147483647 joined by commas, into key:
   0, or usage_status or machine_id_bad_key after saying what was wrong. A
   band narrower than a made key's is warned of, as configure does. */
static int take_key(const char* text, machine_id_key* key) {
  uint32_t* const constants[4] = {&key->first_mask, &key->multiplier, &key->second_mask,
                                  &key->addend};
  const char* at = text;
  for (int i = 0; i < 4; ++i) {
    char part[16];
    const char* comma = strchr(at, ',');
    const size_t length = comma != NULL ? (size_t)(comma - at) : strlen(at);
    long long value = 0;
    if ((at[length] == ',') != (i < 3) || length >= sizeof part) {
      return usage_error("--key takes FIRST,MULTIPLIER,SECOND,ADDEND, not ", text);
    }
    memcpy(part, at, length);
    part[length] = '\0';
    if (!parse_decimal(part, 0, INT32_MAX, &value)) {
      return usage_error("--key takes four decimals from 0 to 2147483647, not ", text);
    }
    *constants[i] = (uint32_t)value;
    at += length + (i < 3);
  }
  const int k = machine_id_key_band(key);
  if (k < 0) {
    fprintf(stderr, "machine-id: --key %s: %s\n", text, machine_id_status_text(machine_id_bad_key));
    return (int)machine_id_bad_key;
  }
  if (k < 16) {
    fprintf(stderr, "machine-id: warning: the key's band of agreed challenges is [-2^%d, 2^%d)\n",
            k, k);
  }
  return 0;
}

static int print_pair(int argc, char** argv, int at) {
  long long given = 0;
  machine_id_key key = machine_id_compiled_key();
  if (at + 1 < argc && strcmp(argv[at], "--key") == 0) {
    const int status = take_key(argv[at + 1], &key);
    if (status != 0) return status;
    at += 2;
  }
  if (at + 1 < argc) {
    return usage_error("--pair takes one CHALLENGE at most, not also ", argv[at + 1]);
  }
  if (at < argc && !parse_decimal(argv[at], INT32_MIN, INT32_MAX, &given)) {
    return usage_error("CHALLENGE is a decimal from -2147483648 to 2147483647, not ", argv[at]);
  }
  int32_t challenge = (int32_t)given;
  if (at == argc && !machine_id_key_fresh_challenge(&key, &challenge)) return no_random();
  printf("%ld %ld\n", (long)challenge, (long)machine_id_key_response(&key, challenge));
  return flushed();
}

/* What the options of a query ask for. */
typedef struct query_options {
  long long timeout_ms;
  int verbose;
  const char* app;
  const char* helper;
  machine_id_key key;
} query_options;

/* Whether the argument is one that stands alone: --help, -h or --version. */
static int stands_alone(const char* argument) {
  return strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0 ||
         strcmp(argument, "--version") == 0;
}

/* Whether the argument is an option (or "--"): a dash and more. */
static int is_option(const char* argument) { return argument[0] == '-' && argument[1] != '\0'; }

/* Reads the option at argv[*at] (and its value), moving *at past them: 0,
   or usage_status after saying what was wrong. seen holds the options taken
   so far, one bit each, so that none is given twice. */
static int take_option(int argc, char** argv, int* at, unsigned* seen, query_options* options) {
  enum { verbose, app, timeout, key, option_count };
  static const char* const names[option_count] = {"--verbose", "--app", "--timeout", "--key"};
  const char* name = argv[*at];
  unsigned which = 0;
  while (which < option_count && strcmp(name, names[which]) != 0) ++which;
  if (which == option_count && (stands_alone(name) || strcmp(name, "--pair") == 0)) {
    return usage_error(name, " takes no other argument");
  }
  if (which == option_count) return usage_error("unknown option ", name);
  if ((*seen & (1u << which)) != 0) return usage_error("given twice: ", name);
  *seen |= 1u << which;
  if (which == verbose) {
    options->verbose = 1;
    return 0;
  }
  if (*at + 1 >= argc) return usage_error("a value must follow ", name);
  const char* value = argv[++*at];
  if (which == key) return take_key(value, &options->key);
  if (which == app) {
    options->app = value;
  } else if (!parse_decimal(value, 1, UINT32_MAX, &options->timeout_ms)) {
    return usage_error("--timeout takes 1 to 4294967295 (ms), not ", value);
  }
  return 0;
}

/* Reads a query's options and its one HELPER: 0, or usage_status after
   saying what was wrong. "--" ends the options. */
static int parse_query(int argc, char** argv, query_options* options) {
  unsigned seen = 0;
  int at = 1;
  for (; at < argc && is_option(argv[at]); ++at) {
    if (strcmp(argv[at], "--") == 0) {
      ++at;
      break;
    }
    const int status = take_option(argc, argv, &at, &seen, options);
    if (status != 0) return status;
  }
  if (at == argc) return usage_error("no HELPER given", "");
  if (at + 1 != argc) return usage_error("one HELPER only, not also ", argv[at + 1]);
  options->helper = argv[at];
  return 0;
}

/* Says on stderr, for --verbose, why the helper at where (as
   machine_id_locate found it: located) was not started. */
static void tell_why(machine_id_status status, machine_id_status located, const char* where) {
  const char* why = NULL;
  if (located == machine_id_untrusted) {
    why = "another user's or writable by others, or a folder above it is";
  } else if (located == machine_id_not_started && where[0] == '\0') {
    why = "the folder of machine-id itself could not be learnt";
  } else if (located == machine_id_not_started) {
    why = "no such file, or no program";
  } else if (status == machine_id_not_started) {
    why = "the system did not start it (not a program, or its binding refused)";
  }
  if (why != NULL)
    fprintf(stderr, "machine-id: %s: %s\n", where[0] != '\0' ? where : "HELPER", why);
}

int machine_id_main(int argc, char** argv) {
  if (argc > 1 && stands_alone(argv[1])) {
    if (argc > 2) return usage_error(argv[1], " takes no other argument");
    if (strcmp(argv[1], "--version") == 0) {
      puts("machine-id " MACHINE_ID_VERSION);
    } else {
      fputs(synopsis, stdout);
      fputs(details, stdout);
    }
    return flushed();
  }
  if (argc > 1 && strcmp(argv[1], "--pair") == 0) return print_pair(argc, argv, 2);
  query_options options = {default_timeout_ms, 0, NULL, NULL, machine_id_compiled_key()};
  const int usage = parse_query(argc, argv, &options);
  if (usage != 0) return usage;
  const char* helper = options.helper;
  const char* app = options.app;
  const uint32_t timeout_ms = (uint32_t)options.timeout_ms;
  static char where[path_capacity];
  const machine_id_status located =
      options.verbose ? machine_id_locate(helper, 0, where, sizeof where) : machine_id_read;
  if (options.verbose) fprintf(stderr, "helper %s\n", where[0] != '\0' ? where : "(none)");
  int32_t challenge = 0;
  if (!machine_id_key_fresh_challenge(&options.key, &challenge)) return no_random();
  const int32_t response = machine_id_key_response(&options.key, challenge);
  if (options.verbose) {
    fprintf(stderr, "challenge %ld\nresponse %ld\n", (long)challenge, (long)response);
  }
  static char identifier[identifier_capacity];
  const machine_id_status status =
      app != NULL ? machine_id_query_derived_with(helper, challenge, response, app, strlen(app),
                                                  identifier, sizeof identifier, timeout_ms)
                  : machine_id_query_with(helper, challenge, response, identifier,
                                          sizeof identifier, timeout_ms);
  if (status != machine_id_read) {
    fprintf(stderr, "machine-id: %s: %s\n", helper, machine_id_status_text(status));
    if (options.verbose) tell_why(status, located, where);
    return (int)status;
  }
  printf("%s\n", identifier);
  return flushed();
}
