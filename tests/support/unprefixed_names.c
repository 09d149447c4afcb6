/* SPDX-License-Identifier: MIT
   A library that breaks the prefix rule: one external name carries the
   prefix only inside it. The symbol check must name it, and only it. */

int machine_id_prefixed_name(void) { return 1; }

int counted_machine_id_calls(void) { return 2; }
