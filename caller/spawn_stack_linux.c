/* SPDX-License-Identifier: MIT
   Linux: the spawn's child stack released as any mapping is. */

#define _GNU_SOURCE

#include <sys/mman.h>

#include "spawn_setup.h"

void machine_id_spawn_stack_unmap(void* stack, size_t size) { (void)munmap(stack, size); }
