/* SPDX-License-Identifier: MIT
   Control Flow Guard's check of an indirect call, as the 32-bit C runtime's
   static part gives it to a program (crt_static_stub.c says why here):
   called through __guard_check_icall_fptr with the target in ecx before
   the call, it returns for every target, as the runtime's does in a process
   without Control Flow Guard. */

#include <stdint.h>

static void __fastcall check_any_target(uintptr_t target) { (void)target; }

/* The check an instrumented indirect call makes first. */
void(__fastcall* __guard_check_icall_fptr)(uintptr_t) = check_any_target;
