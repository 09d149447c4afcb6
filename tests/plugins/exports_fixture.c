// SPDX-License-Identifier: MIT
// A shared library for the export check's negative cases: two names of the
// library's prefix and one without it.
int machine_id_fixture_a(void) { return 1; }
int machine_id_fixture_b(void) { return 2; }
int helper_x(void) { return 3; }
