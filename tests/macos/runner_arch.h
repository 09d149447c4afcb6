/* SPDX-License-Identifier: MIT */
/* What the Mach-O runner needs of the architecture it is built for, one file
   of each kind per architecture, picked by the build (runner.cmake):
   entry_ARCH.c and trampolines_ARCH.S. */
#ifndef MACHO_RUNNER_ARCH_H
#define MACHO_RUNNER_ARCH_H

#include <stdint.h>

/* The cpu type of the slice this runner runs, as a universal file names it. */
extern const uint32_t macho_cpu_type;
/* The architecture's name, for messages. */
extern const char macho_arch_name[];

/* The entry address that an LC_UNIXTHREAD command names (command: the whole
   command, size: its cmdsize), or 0 with the reason in *why when this
   architecture starts no program that way or the command is malformed. */
uint64_t macho_thread_entry(const uint8_t* command, uint32_t size, const char** why);

/* Starts the program's thread at entry with the stack pointer at sp, as the
   kernel does for LC_UNIXTHREAD. */
_Noreturn void macho_start_thread(const void* entry, void* sp);

/* objc_msgSend over GCC's runtime: looks the method up with
   objc_msg_lookup and jumps to it with the sender's arguments untouched. */
void macho_objc_msgsend(void);

/* dyld_stub_binder, entered from the program's own __stub_helper with the
   words it pushed: binds that one import through macho_bind_lazy and jumps
   to it with the caller's arguments untouched. */
void macho_stub_binder(void);

/* Binds the lazy pointer whose lazy binding opcodes start at offset, and
   returns its target. cache is the program's __dyld_private, as its stub
   helper passes it. Defined by the runner, called by macho_stub_binder. */
void* macho_bind_lazy(uint64_t offset, const void* cache);

#endif
