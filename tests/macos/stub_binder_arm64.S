/* SPDX-License-Identifier: MIT
   dyld_stub_binder for arm64. A call through a stub whose lazy pointer
   still points into __stub_helper arrives here with the caller's arguments
   in their registers, its return address in x30, and, on the stack, the
   import's offset in the lazy binding opcodes and the program's
   __dyld_private. Binds the import, drops the two words and jumps to it,
   so that it returns straight to the caller. */
  .text
  .globl macho_stub_binder
  .type macho_stub_binder, %function
macho_stub_binder:
  stp   x29, x30, [sp, #-16]!
  mov   x29, sp              /* [x29, #16]: the offset, [x29, #24]: __dyld_private */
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
  ldp   x0, x1, [x29, #16]
  bl    macho_bind_lazy
  mov   x16, x0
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
  add   sp, sp, #16          /* the stub helper's two words */
  br    x16
  .size macho_stub_binder, . - macho_stub_binder
  .section .note.GNU-stack, "", %progbits
