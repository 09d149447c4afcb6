/* SPDX-License-Identifier: MIT */
/* What the library's sources use of <stdlib.h>, for the build without an SDK. */
#ifndef MACHINE_ID_MACOS_STDLIB_H
#define MACHINE_ID_MACOS_STDLIB_H

#include <_availability.h>
#include <stddef.h>

/* The system library's POSIX form of realpath goes by this name. */
char* realpath(const char* restrict path, char* restrict resolved) __asm("_realpath$DARWIN_EXTSN");
void* malloc(size_t size);
void free(void* block);
MACOS_SINCE(10.7) void arc4random_buf(void* bytes, size_t size);

#endif
