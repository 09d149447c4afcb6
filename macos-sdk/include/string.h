/* SPDX-License-Identifier: MIT */
/* What the caller's sources use of <string.h>, for the build without an SDK. */
#ifndef MACHINE_ID_MACOS_STRING_H
#define MACHINE_ID_MACOS_STRING_H

#include <stddef.h>

int strcmp(const char* a, const char* b);
int strncmp(const char* a, const char* b, size_t count);
char* strchr(const char* text, int c);
size_t strlen(const char* text);
void* memchr(const void* bytes, int c, size_t count);
void* memcpy(void* restrict to, const void* restrict from, size_t count);
void* memset(void* bytes, int c, size_t count);
int memcmp(const void* a, const void* b, size_t count);
char* strerror(int error);

#endif
