/* A calling program, as an integrator writes one: it picks a fresh challenge
   that both helpers judge alike, computes the response with the helpers' key,
   starts a helper and reports what it wrote. POSIX.

   usage: example-caller [--wrong] PROGRAM [ARGUMENT...]
   PROGRAM and its ARGUMENTs start the helper (e.g. wine cpu-fingerprint.exe);
   the challenge and the response are added after them. --wrong sends a
   response one off, which the helper must refuse with silence. */

#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "machine_id_caller.h"

extern char** environ;

enum { max_arguments = 32, output_capacity = 65536 };

static uint32_t random_bits(void) {
  uint32_t value = 0;
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    if (read(fd, &value, sizeof value) != (ssize_t)sizeof value) value = 0;
    close(fd);
  }
  return value;
}

/* A random challenge from the widest band around zero where both helpers
   agree, narrowing the band until one is found. */
static int32_t fresh_challenge(void) {
  for (int bits = 31; bits > 0; --bits) {
    for (int attempt = 0; attempt < 64; ++attempt) {
      const uint32_t span = (uint32_t)1 << bits; /* [-span/2, span/2) */
      const int32_t candidate = (int32_t)(random_bits() % span) - (int32_t)(span / 2);
      if (machine_id_challenge_agreed(candidate)) return candidate;
    }
  }
  return 0;
}

int main(int argc, char** argv) {
  int first = 1;
  int wrong = 0;
  if (first < argc && strcmp(argv[first], "--wrong") == 0) {
    wrong = 1;
    ++first;
  }
  if (first >= argc || argc - first > max_arguments) {
    fprintf(stderr, "usage: %s [--wrong] PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }

  const int32_t challenge = fresh_challenge();
  const int64_t response = (int64_t)machine_id_response(challenge) + (wrong ? 1 : 0);
  char challenge_text[16], response_text[24];
  snprintf(challenge_text, sizeof challenge_text, "%ld", (long)challenge);
  snprintf(response_text, sizeof response_text, "%lld", (long long)response);

  char* child_argv[max_arguments + 3];
  int n = 0;
  for (int i = first; i < argc; ++i) child_argv[n++] = argv[i];
  child_argv[n++] = challenge_text;
  child_argv[n++] = response_text;
  child_argv[n] = NULL;

  int out[2];
  if (pipe(out) != 0) return 2;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid;
  const int failed = posix_spawnp(&pid, child_argv[0], &actions, NULL, child_argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (failed != 0) {
    fprintf(stderr, "cannot start %s: %s\n", child_argv[0], strerror(failed));
    close(out[0]);
    return 2;
  }

  static char output[output_capacity];
  size_t length = 0;
  ssize_t got;
  while (length < sizeof output &&
         (got = read(out[0], output + length, sizeof output - length)) > 0) {
    length += (size_t)got;
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);

  printf("challenge %s, response %s\n", challenge_text, response_text);
  if (length == 0) {
    printf("refused: nothing written\n");
    return 1;
  }
  printf("identifier: %.*s\n", (int)length, output);
  return 0;
}
