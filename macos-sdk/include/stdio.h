/* SPDX-License-Identifier: MIT */
/* What the library's sources use of <stdio.h>, for the build without an SDK:
   macOS's standard streams are variables holding the stream. */
#ifndef MACHINE_ID_MACOS_STDIO_H
#define MACHINE_ID_MACOS_STDIO_H

#include <stddef.h>

typedef struct __sFILE FILE;
extern FILE* __stdoutp;
extern FILE* __stderrp;
#define stdout __stdoutp
#define stderr __stderrp

int fputs(const char* restrict text, FILE* restrict stream);
int fflush(FILE* stream);
int ferror(FILE* stream);
int puts(const char* text);
int printf(const char* restrict format, ...) __attribute__((format(printf, 1, 2)));
int fprintf(FILE* restrict stream, const char* restrict format, ...)
    __attribute__((format(printf, 2, 3)));

#endif
