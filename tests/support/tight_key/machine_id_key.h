/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_KEY_H
#define MACHINE_ID_KEY_H

/* A key whose band, [-2^12, 2^12), ends where the challenge added last
   would push the response past INT32_MAX: 8191 * 262002 + 1430001 is
   beyond it, 4095 * 262002 + 1430001 is not. */
#define MACHINE_ID_FIRST_MASK 0u
#define MACHINE_ID_MULTIPLIER 262001u
#define MACHINE_ID_SECOND_MASK 0u
#define MACHINE_ID_ADDEND 1430001u

#endif
