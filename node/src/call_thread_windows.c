/* SPDX-License-Identifier: MIT */
#include <windows.h>

#include <process.h>
#include <stdlib.h>

#include "call_thread.h"

struct machine_id_node_meeting {
  SRWLOCK lock;
  CONDITION_VARIABLE arrived_changed;
  int arrived;
  int holders;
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

machine_id_node_meeting* machine_id_node_meeting_create(void) {
  machine_id_node_meeting* meeting = malloc(sizeof *meeting);
  if (meeting == NULL) return NULL;
  InitializeSRWLock(&meeting->lock);
  InitializeConditionVariable(&meeting->arrived_changed);
  meeting->arrived = 0;
  meeting->holders = 2;
  return meeting;
}

void machine_id_node_meeting_arrive(machine_id_node_meeting* meeting) {
  AcquireSRWLockExclusive(&meeting->lock);
  meeting->arrived = 1;
  ReleaseSRWLockExclusive(&meeting->lock);
  WakeAllConditionVariable(&meeting->arrived_changed);
}

void machine_id_node_meeting_await(machine_id_node_meeting* meeting) {
  AcquireSRWLockExclusive(&meeting->lock);
  while (!meeting->arrived) {
    SleepConditionVariableSRW(&meeting->arrived_changed, &meeting->lock, INFINITE, 0);
  }
  ReleaseSRWLockExclusive(&meeting->lock);
}

int machine_id_node_meeting_leave(machine_id_node_meeting* meeting) {
  AcquireSRWLockExclusive(&meeting->lock);
  const int last = --meeting->holders == 0;
  ReleaseSRWLockExclusive(&meeting->lock);
  if (last) free(meeting);
  return last;
}
