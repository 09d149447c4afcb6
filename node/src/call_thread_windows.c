/* SPDX-License-Identifier: MIT */
#include <windows.h>

#include <process.h>

#include "call_thread.h"

struct machine_id_node_lock {
  SRWLOCK lock;
  CONDITION_VARIABLE woken;
};

static unsigned __stdcall thread_main(void* call) {
  machine_id_node_call_thread(call);
  return 0;
}

int machine_id_node_thread_start(void* call) {
  /* _beginthreadex, not CreateThread: the thread uses the C runtime. */
  const uintptr_t thread = _beginthreadex(NULL, 0, thread_main, call, 0, NULL);
  if (thread == 0) return 0;
  CloseHandle((HANDLE)thread);
  return 1;
}

size_t machine_id_node_lock_size(void) { return sizeof(machine_id_node_lock); }

int machine_id_node_lock_init(machine_id_node_lock* lock) {
  InitializeSRWLock(&lock->lock);
  InitializeConditionVariable(&lock->woken);
  return 1;
}

/* Neither holds anything of the system's. */
void machine_id_node_lock_destroy(machine_id_node_lock* lock) { (void)lock; }

void machine_id_node_lock_take(machine_id_node_lock* lock) { AcquireSRWLockExclusive(&lock->lock); }

void machine_id_node_lock_give(machine_id_node_lock* lock) { ReleaseSRWLockExclusive(&lock->lock); }

void machine_id_node_lock_wait(machine_id_node_lock* lock) {
  SleepConditionVariableSRW(&lock->woken, &lock->lock, INFINITE, 0);
}

void machine_id_node_lock_wake(machine_id_node_lock* lock) {
  WakeAllConditionVariable(&lock->woken);
}
