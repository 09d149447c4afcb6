/* SPDX-License-Identifier: MIT */
#include "self_check.h"

#include <stdio.h>

static int failures = 0;

void check(int passed, const char* what, const char* detail) {
  if (passed) return;
  ++failures;
  fprintf(stderr, "FAILED: %s [%s]\n", what, detail != NULL ? detail : "");
}

int checks_failed(void) { return failures; }
