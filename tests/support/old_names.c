/* SPDX-License-Identifier: MIT
   A calling program that defines, for its own use, the names the
   library once gave its internal functions. It must link, the library must
   call none of them, and its challenges must still be fresh. Started with
   a helper's path; exits 0 when all of that holds. */

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "machine_id_caller.h"
#include "machine_id_query.h"

static const char* called = NULL;

/* Each says it was called and fails, so that a library taking one of them
   would be seen, and would not work. */
int random_source_fill(unsigned char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) bytes[i] = 0;
  called = "random_source_fill";
  return 1;
}
int helper_run(void) {
  called = "helper_run";
  return -1;
}
int query_helper(void) {
  called = "query_helper";
  return -1;
}
int fresh_challenge(void) {
  called = "fresh_challenge";
  return 0;
}
int spawn_pipe(void) {
  called = "spawn_pipe";
  return -1;
}
int spawn_bind_begin(void) {
  called = "spawn_bind_begin";
  return -1;
}
int spawn_bind_end(void) {
  called = "spawn_bind_end";
  return -1;
}
int spawn_close_the_rest(void) {
  called = "spawn_close_the_rest";
  return -1;
}
int spawn_own_executable(void) {
  called = "spawn_own_executable";
  return -1;
}
int spawn_watch_open(void) {
  called = "spawn_watch_open";
  return -1;
}
int spawn_watch_signal(void) {
  called = "spawn_watch_signal";
  return -1;
}
int spawn_watch_wait(void) {
  called = "spawn_watch_wait";
  return -1;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: old-names HELPER\n", stderr);
    return 64;
  }
  /* 16 draws from a band of at least 2^13 challenges: all equal only when
     the draw is not random. */
  int32_t first = 0, next = 0;
  int differ = 0;
  for (int i = 0; i < 16; ++i) {
    if (!machine_id_fresh_challenge(i == 0 ? &first : &next)) {
      fputs("old-names: no random source\n", stderr);
      return 1;
    }
    if (i > 0 && next != first) differ = 1;
  }
  char id[4096];
  const machine_id_status status = machine_id_query(argv[1], id, sizeof id, 10000);
  if (called != NULL) {
    fprintf(stderr, "old-names: the library called the program's %s\n", called);
    return 1;
  }
  if (!differ) {
    fprintf(stderr, "old-names: 16 challenges, all %ld\n", (long)first);
    return 1;
  }
  if (status != machine_id_read) {
    fprintf(stderr, "old-names: %s\n", machine_id_status_text(status));
    return 1;
  }
  printf("%s\n", id);
  return 0;
}
