/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_KEY_H
#define MACHINE_ID_KEY_H

/* A key whose agreed band ends exactly at the edges of the 32-bit range:
   the response is 2 * challenge + 1. */
#define MACHINE_ID_FIRST_MASK 0u
#define MACHINE_ID_MULTIPLIER 1u
#define MACHINE_ID_SECOND_MASK 0u
#define MACHINE_ID_ADDEND 1u

#endif
