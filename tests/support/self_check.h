/* SPDX-License-Identifier: MIT */
/* The harness of the self-checking programs (the Windows trees have no test
   framework): each failed check is printed as it happens, and the program's
   exit status says whether any failed. */
#ifndef MACHINE_ID_TESTS_SELF_CHECK_H
#define MACHINE_ID_TESTS_SELF_CHECK_H

/* Counts a failed check and prints "FAILED: what [detail]" on stderr when
   passed is 0; detail may be NULL. */
void check(int passed, const char* what, const char* detail);

/* How many checks have failed so far. */
int checks_failed(void);

#endif
