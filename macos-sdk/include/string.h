/* SPDX-License-Identifier: MIT */
/* What the caller's sources use of <string.h>, for the build without an SDK. */
#ifndef MACHINE_ID_MACOS_STRING_H
#define MACHINE_ID_MACOS_STRING_H

#include <stddef.h>

int strcmp(const char* a, const char* b);
int strncmp(const char* a, const char* b, size_t count);

#endif
