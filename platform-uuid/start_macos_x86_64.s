# SPDX-License-Identifier: MIT
# The entry of the x86-64 program, which starts through LC_UNIXTHREAD so that
# macOS 10.7 can run it: the stack pointer points at argc, followed by argv,
# a null pointer, envp and another null pointer. Calls main, then exit.
  .text
  .globl start
  .p2align 4
start:
  pushq $0                      # no return address: backtraces end here
  movq  %rsp, %rbp
  andq  $-16, %rsp              # the ABI's alignment at a call
  movq  8(%rbp), %rdi           # argc
  leaq  16(%rbp), %rsi          # argv
  leaq  8(%rsi,%rdi,8), %rdx    # envp, just past argv's null pointer
  callq _main
  movl  %eax, %edi
  callq _exit
  hlt
