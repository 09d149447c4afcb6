/* SPDX-License-Identifier: MIT */
#include <windows.h>

#include <process.h>
#include <stdlib.h>

#include "call_thread.h"

struct machine_id_node_lock {
  SRWLOCK lock;
  CONDITION_VARIABLE woken;
};

typedef struct thread_start {
  void (*run)(void*);
  void* argument;
} thread_start;

static unsigned __stdcall thread_main(void* start_pointer) {
  const thread_start start = *(thread_start*)start_pointer;
  free(start_pointer);
  start.run(start.argument);
  return 0;
}

int machine_id_node_thread_start(void (*run)(void* argument), void* argument) {
  thread_start* start = malloc(sizeof *start);
  if (start == NULL) return 0;
  start->run = run;
  start->argument = argument;
  /* _beginthreadex, not CreateThread: the thread uses the C runtime. */
  const uintptr_t thread = _beginthreadex(NULL, 0, thread_main, start, 0, NULL);
  if (thread == 0) {
    free(start);
    return 0;
  }
  CloseHandle((HANDLE)thread);
  return 1;
}

machine_id_node_lock* machine_id_node_lock_create(void) {
  machine_id_node_lock* lock = malloc(sizeof *lock);
  if (lock == NULL) return NULL;
  InitializeSRWLock(&lock->lock);
  InitializeConditionVariable(&lock->woken);
  return lock;
}

void machine_id_node_lock_destroy(machine_id_node_lock* lock) { free(lock); }

void machine_id_node_lock_take(machine_id_node_lock* lock) { AcquireSRWLockExclusive(&lock->lock); }

void machine_id_node_lock_give(machine_id_node_lock* lock) { ReleaseSRWLockExclusive(&lock->lock); }

void machine_id_node_lock_wait(machine_id_node_lock* lock) {
  SleepConditionVariableSRW(&lock->woken, &lock->lock, INFINITE, 0);
}

void machine_id_node_lock_wake(machine_id_node_lock* lock) {
  WakeAllConditionVariable(&lock->woken);
}
