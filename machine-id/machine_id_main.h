/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_MAIN_H
#define MACHINE_ID_MAIN_H

/* The machine-id command with its arguments in UTF-8; returns its exit status. */
int machine_id_main(int argc, char** argv);

#endif
