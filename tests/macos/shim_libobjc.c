/* SPDX-License-Identifier: MIT
   libobjc for a Mach-O program run here: GCC's object runtime, which has no
   objc_msgSend, so the program's sends go through a trampoline of ours
   (trampolines_ARCH.S) that looks the method up and jumps to it.
   Foundation is GNUstep Base, whose classes register with that runtime when
   it is loaded. */

#include "runner_arch.h"
#include "shim_library.h"

/* GCC's runtime, declared from its documented signatures. */
void* objc_getClass(const char* name);
void* sel_registerName(const char* name);

static const struct shim_symbol symbols[] = {
    {"_objc_getClass", (void*)objc_getClass},
    {"_objc_msgSend", (void*)macho_objc_msgsend},
    {"_sel_registerName", (void*)sel_registerName},
};

const struct shim_library shim_libobjc = {"/usr/lib/libobjc.A.dylib", symbols,
                                          sizeof symbols / sizeof symbols[0]};

const struct shim_library shim_foundation = {
    "/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation", NULL, 0};
