/* SPDX-License-Identifier: MIT
   The derived library loads no crypto library until a derivation is asked
   for: none is among the process's objects at its start, nor after a raw
   query; after the first derivation Nettle is there when the build loads
   it ("loaded") and still absent when its code is linked in ("linked"),
   and the derived identifier is the helper's, through either.
   usage: derived-loading-test HELPER loaded|linked */

#define _GNU_SOURCE /* dl_iterate_phdr */

#include <link.h>
#include <stdio.h>
#include <string.h>

#include "machine_id_caller.h"
#include "machine_id_derived.h"

/* Libraries that would be crypto loaded at start: Nettle and its peers. */
static const char* const crypto_names[] = {"libnettle", "libhogweed", "libcrypto", "libgnutls",
                                           "libsodium"};

static int count_crypto(struct dl_phdr_info* info, size_t size, void* count) {
  (void)size;
  for (size_t i = 0; i < sizeof crypto_names / sizeof crypto_names[0]; ++i) {
    if (strstr(info->dlpi_name, crypto_names[i]) != NULL) ++*(int*)count;
  }
  return 0;
}

static int crypto_loaded(void) {
  int count = 0;
  dl_iterate_phdr(count_crypto, &count);
  return count;
}

static int fail(const char* what) {
  fprintf(stderr, "derived-loading-test: %s\n", what);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: derived-loading-test HELPER loaded|linked");
  const int expect_loaded = strcmp(argv[2], "loaded") == 0;
  if (crypto_loaded() != 0) return fail("a crypto library is loaded at the start");
  char raw[4096];
  if (machine_id_query(argv[1], raw, sizeof raw, 10000) != machine_id_read) {
    return fail("the raw query did not read");
  }
  if (crypto_loaded() != 0) return fail("a raw query loaded a crypto library");
  char first[machine_id_derived_capacity], second[machine_id_derived_capacity];
  if (machine_id_query_derived(argv[1], "app", 3, first, sizeof first, 10000) != machine_id_read ||
      machine_id_query_derived(argv[1], "app", 3, second, sizeof second, 10000) !=
          machine_id_read) {
    return fail("a derivation did not read");
  }
  if (strlen(first) != 64 || strcmp(first, second) != 0) {
    return fail("two derivations disagree");
  }
  if ((crypto_loaded() != 0) != expect_loaded) {
    return fail(expect_loaded ? "Nettle is not loaded after a derivation"
                              : "a crypto library was loaded where Nettle is linked in");
  }
  return 0;
}
