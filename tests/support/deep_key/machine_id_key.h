/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_KEY_H
#define MACHINE_ID_KEY_H

/* A key whose band, [-2^29, 2^29), ends where both bounds are met exactly:
   the highest response is INT32_MAX, and the deepest one reaches INT32_MIN
   only through the addend (2^30 + 536870913 + 2^29 = 2^31 + ADDEND). */
#define MACHINE_ID_FIRST_MASK 0u
#define MACHINE_ID_MULTIPLIER 2u
#define MACHINE_ID_SECOND_MASK 536870913u
#define MACHINE_ID_ADDEND 1u

#endif
