/* SPDX-License-Identifier: MIT
   objc_msgSend over GCC's runtime, for arm64: keep every argument register
   (x0-x7, x8 for a returned structure, q0-q7), ask
   objc_msg_lookup(receiver, selector) for the method, and jump to it with
   the arguments and the stack as they came, so that it returns straight to
   the sender. */
  .text
  .globl macho_objc_msgsend
  .type macho_objc_msgsend, %function
macho_objc_msgsend:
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
  bl    objc_msg_lookup      /* receiver and selector are still in x0, x1 */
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
  br    x16
  .size macho_objc_msgsend, . - macho_objc_msgsend
  .section .note.GNU-stack, "", %progbits
