/* SPDX-License-Identifier: MIT
   libSystem for a Mach-O program run here: glibc where the two agree (the
   calling convention of the functions used, SIGPIPE and SIG_IGN are the
   same on x86-64 and arm64), the macOS-only names given a Linux meaning,
   and dyld_stub_binder, which the program's lazy stubs call. */

#define _GNU_SOURCE
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "runner_arch.h"
#include "shim_library.h"

/* macOS's stdout is a variable holding the stream. */
static FILE* macos_stdoutp;
static uintptr_t macos_stack_chk_guard;

__attribute__((constructor)) static void set_up(void) {
  macos_stdoutp = stdout;
  macos_stack_chk_guard = (uintptr_t)0x2f8a41c9d3e6b705ull;
}

static void macos_stack_chk_fail(void) {
  fputs("macho-runner: stack smashing detected in the Mach-O program\n", stderr);
  abort();
}

static const struct shim_symbol symbols[] = {
    {"___stack_chk_fail", (void*)macos_stack_chk_fail},
    {"___stack_chk_guard", &macos_stack_chk_guard},
    {"___stdoutp", &macos_stdoutp},
    {"___bzero", (void*)bzero},
    {"_atoi", (void*)atoi},
    {"_bzero", (void*)bzero},
    {"_exit", (void*)exit},
    {"_fputs", (void*)fputs},
    {"_memchr", (void*)memchr},
    {"_signal", (void*)signal},
    {"dyld_stub_binder", (void*)macho_stub_binder},
};

const struct shim_library shim_libsystem = {"/usr/lib/libSystem.B.dylib", symbols,
                                            sizeof symbols / sizeof symbols[0]};
