/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_KEY_H
#define MACHINE_ID_KEY_H

/* A key fixed here, so that the band it gives, [-2^16, 2^16), does not move
   with the key a tree is configured with. */
#define MACHINE_ID_FIRST_MASK 23130u
#define MACHINE_ID_MULTIPLIER 26573u
#define MACHINE_ID_SECOND_MASK 12822001u
#define MACHINE_ID_ADDEND 123577u

#endif
