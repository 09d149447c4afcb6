/* SPDX-License-Identifier: MIT
   libSystem for a Mach-O program run here: glibc where the two agree (the
   x86-64 calling convention, SIGPIPE and SIG_IGN are the same), and the
   Darwin-only names given a Linux meaning. */

#define _GNU_SOURCE
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "standin_library.h"

/* Darwin's stdout is a variable holding the stream. */
static FILE* darwin_stdoutp;
static uintptr_t darwin_stack_chk_guard;

__attribute__((constructor)) static void set_up(void) {
  darwin_stdoutp = stdout;
  darwin_stack_chk_guard = (uintptr_t)0x2f8a41c9d3e6b705ull;
}

static void darwin_stack_chk_fail(void) {
  fputs("macho-runner: stack smashing detected in the Mach-O program\n", stderr);
  abort();
}

/* Every lazy pointer is bound before the program starts: never called. */
static void darwin_stub_binder(void) {
  fputs("macho-runner: dyld_stub_binder called\n", stderr);
  abort();
}

static const struct standin_symbol symbols[] = {
    {"___stack_chk_fail", (void*)darwin_stack_chk_fail},
    {"___stack_chk_guard", &darwin_stack_chk_guard},
    {"___stdoutp", &darwin_stdoutp},
    {"___bzero", (void*)bzero},
    {"_atoi", (void*)atoi},
    {"_bzero", (void*)bzero},
    {"_exit", (void*)exit},
    {"_fputs", (void*)fputs},
    {"_memchr", (void*)memchr},
    {"_signal", (void*)signal},
    {"dyld_stub_binder", (void*)darwin_stub_binder},
};

const struct standin_library standin_libsystem = {
    "/usr/lib/libSystem.B.dylib", symbols, sizeof symbols / sizeof symbols[0]};
