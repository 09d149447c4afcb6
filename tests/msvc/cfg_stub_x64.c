/* SPDX-License-Identifier: MIT
   Control Flow Guard's dispatch of an indirect call, as the 64-bit C
   runtime's static part gives it to a program (crt_static_stub.c says
   why here): called through __guard_dispatch_icall_fptr in place of the
   call, with the target in rax, it jumps to the target, as the runtime's
   does in a process without Control Flow Guard. */

__attribute__((naked)) static void dispatch_to_target(void) { __asm__("jmp *%rax"); }

/* The dispatch an instrumented indirect call goes through. */
void (*__guard_dispatch_icall_fptr)(void) = dispatch_to_target;
