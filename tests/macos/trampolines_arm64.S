/* SPDX-License-Identifier: MIT
   The arm64 Mach-O program's ways into the runner that must leave its call
   as it came: every argument register (x0-x7, x8 for a returned structure,
   q0-q7) kept across a call of ours, then a jump to what that call found,
   with the stack as it came, so that it returns straight to the program. */

/* Frame, argument registers and vector registers, and back. */
  .macro save_arguments
  stp   x29, x30, [sp, #-16]!
  mov   x29, sp
  sub   sp, sp, #208
  stp   x0, x1, [sp, #0]
  stp   x2, x3, [sp, #16]
  stp   x4, x5, [sp, #32]
  stp   x6, x7, [sp, #48]
  str   x8, [sp, #64]
  stp   q0, q1, [sp, #80]
  stp   q2, q3, [sp, #112]
  stp   q4, q5, [sp, #144]
  stp   q6, q7, [sp, #176]
  .endm

  .macro restore_arguments
  ldp   x0, x1, [sp, #0]
  ldp   x2, x3, [sp, #16]
  ldp   x4, x5, [sp, #32]
  ldp   x6, x7, [sp, #48]
  ldr   x8, [sp, #64]
  ldp   q0, q1, [sp, #80]
  ldp   q2, q3, [sp, #112]
  ldp   q4, q5, [sp, #144]
  ldp   q6, q7, [sp, #176]
  add   sp, sp, #208
  ldp   x29, x30, [sp], #16
  .endm

  .text

/* objc_msgSend over GCC's runtime: objc_msg_lookup(receiver, selector)
   finds the method, which gets the arguments as they came. */
  .globl macho_objc_msgsend
  .type macho_objc_msgsend, %function
macho_objc_msgsend:
  save_arguments
  bl    objc_msg_lookup      /* receiver and selector are still in x0, x1 */
  mov   x16, x0
  restore_arguments
  br    x16
  .size macho_objc_msgsend, . - macho_objc_msgsend

/* dyld_stub_binder. A call through a stub whose lazy pointer still points
   into __stub_helper arrives here with its return address in x30 and, on
   the stack, the import's offset in the lazy binding opcodes and the
   program's __dyld_private. Binds the import, drops the two words and
   jumps to it. */
  .globl macho_stub_binder
  .type macho_stub_binder, %function
macho_stub_binder:
  save_arguments             /* [x29, #16]: the offset, [x29, #24]: __dyld_private */
  ldp   x0, x1, [x29, #16]
  bl    macho_bind_lazy
  mov   x16, x0
  restore_arguments
  add   sp, sp, #16          /* the stub helper's two words */
  br    x16
  .size macho_stub_binder, . - macho_stub_binder

  .section .note.GNU-stack, "", %progbits
