/* SPDX-License-Identifier: MIT
   Linux, a tree built with AddressSanitizer: the child's frames, which
   never return, leave their red zones marked in the stack's shadow, where
   a later mapping at the same address would be taken for a stack: the
   marks are cleared before the stack is released. */

#define _GNU_SOURCE

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include "spawn_setup.h"

void machine_id_spawn_stack_unmap(void* stack, size_t size) {
  __asan_unpoison_memory_region(stack, size);
  (void)munmap(stack, size);
}
