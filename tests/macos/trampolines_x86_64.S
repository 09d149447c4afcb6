/* SPDX-License-Identifier: MIT
   The x86-64 Mach-O program's ways into the runner that must leave its
   call as it came: every argument register kept across a call of ours, then
   a jump to what that call found, so that it returns straight to the
   program. */

/* Frame, argument registers and vector registers, and back. */
  .macro save_arguments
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
  .endm

  .macro restore_arguments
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
  .endm

  .text

/* objc_msgSend over GCC's runtime: objc_msg_lookup(receiver, selector)
   finds the method, which gets the arguments as they came. */
  .globl macho_objc_msgsend
  .type macho_objc_msgsend, @function
macho_objc_msgsend:
  save_arguments
  call  objc_msg_lookup@PLT  /* receiver and selector are still in rdi, rsi */
  movq  %rax, %r11
  restore_arguments
  jmpq  *%r11
  .size macho_objc_msgsend, . - macho_objc_msgsend

/* dyld_stub_binder. A call through a stub whose lazy pointer still points
   into __stub_helper arrives here with, on the stack, the program's
   __dyld_private, the import's offset in the lazy binding opcodes, and the
   caller's return address. Binds the import, drops the two words and jumps
   to it. */
  .globl macho_stub_binder
  .type macho_stub_binder, @function
macho_stub_binder:
  save_arguments             /* 8(%rbp): __dyld_private, 16(%rbp): the offset */
  movq  16(%rbp), %rdi
  movq  8(%rbp), %rsi
  call  macho_bind_lazy@PLT
  movq  %rax, %r11
  restore_arguments
  addq  $16, %rsp            /* the stub helper's two words */
  jmpq  *%r11
  .size macho_stub_binder, . - macho_stub_binder

  .section .note.GNU-stack, "", @progbits
