/* SPDX-License-Identifier: MIT
   objc_msgSend over GCC's runtime: keep every argument register, ask
   objc_msg_lookup(receiver, selector) for the method, and jump to it with
   the arguments as they came, so that it returns straight to the sender. */
  .text
  .globl macho_objc_msgsend
  .type macho_objc_msgsend, @function
macho_objc_msgsend:
  pushq %rbp
  movq  %rsp, %rbp
  pushq %rdi
  pushq %rsi
  pushq %rdx
  pushq %rcx
  pushq %r8
  pushq %r9
  pushq %rax                 /* the vector register count of a variadic call */
  subq  $136, %rsp           /* eight vector registers, and the call's alignment */
  movdqu %xmm0, 0(%rsp)
  movdqu %xmm1, 16(%rsp)
  movdqu %xmm2, 32(%rsp)
  movdqu %xmm3, 48(%rsp)
  movdqu %xmm4, 64(%rsp)
  movdqu %xmm5, 80(%rsp)
  movdqu %xmm6, 96(%rsp)
  movdqu %xmm7, 112(%rsp)
  call  objc_msg_lookup@PLT  /* receiver and selector are still in rdi, rsi */
  movq  %rax, %r11
  movdqu 0(%rsp), %xmm0
  movdqu 16(%rsp), %xmm1
  movdqu 32(%rsp), %xmm2
  movdqu 48(%rsp), %xmm3
  movdqu 64(%rsp), %xmm4
  movdqu 80(%rsp), %xmm5
  movdqu 96(%rsp), %xmm6
  movdqu 112(%rsp), %xmm7
  addq  $136, %rsp
  popq  %rax
  popq  %r9
  popq  %r8
  popq  %rcx
  popq  %rdx
  popq  %rsi
  popq  %rdi
  popq  %rbp
  jmpq  *%r11
  .size macho_objc_msgsend, . - macho_objc_msgsend
  .section .note.GNU-stack, "", @progbits
