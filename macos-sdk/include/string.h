/* SPDX-License-Identifier: MIT */
/* What the library's sources use of <string.h>, for the build without an SDK. */
#ifndef MACHINE_ID_MACOS_STRING_H
#define MACHINE_ID_MACOS_STRING_H

#include <_availability.h>
#include <stddef.h>

int strcmp(const char* a, const char* b);
int strncmp(const char* a, const char* b, size_t count);
char* strchr(const char* text, int c);
char* strrchr(const char* text, int c);
size_t strlen(const char* text);
size_t strnlen(const char* text, size_t most);
void* memchr(const void* bytes, int c, size_t count);
void* memcpy(void* restrict to, const void* restrict from, size_t count);
void* memset(void* bytes, int c, size_t count);
int memcmp(const void* a, const void* b, size_t count);
char* strerror(int error);

/* C11's bounds-checked set, declared only when asked for, as the C library does. */
#if defined(__STDC_WANT_LIB_EXT1__) && __STDC_WANT_LIB_EXT1__ >= 1
typedef size_t rsize_t;
typedef int errno_t;
MACOS_SINCE(10.9) errno_t memset_s(void* bytes, rsize_t limit, int c, rsize_t count);
#endif

#endif
