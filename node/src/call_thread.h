/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_NODE_CALL_THREAD_H
#define MACHINE_ID_NODE_CALL_THREAD_H

#include <stddef.h>

/* The asynchronous call's own thread, and where it meets the JavaScript
   thread (meeting.c), over a lock and a wake-up of the platform's: one
   file per platform for those. Each lives in memory its caller gives. */

/* Starts machine_id_node_call_thread(call) on a new detached thread of its
   own (not one of libuv's pool); returns 1, or 0 if the system refused it. */
int machine_id_node_thread_start(void* call);

/* The call's thread's whole work, given the call it was started for (addon.c). */
void machine_id_node_call_thread(void* call);

/* A lock with a condition to wait on. */
typedef struct machine_id_node_lock machine_id_node_lock;

/* The bytes a lock takes, at an address aligned as malloc's. */
size_t machine_id_node_lock_size(void);
/* Sets up a lock in those bytes; returns 1, or 0 if the system refused it. */
int machine_id_node_lock_init(machine_id_node_lock* lock);
/* Undoes init, when no thread holds the lock or waits on it. */
void machine_id_node_lock_destroy(machine_id_node_lock* lock);
void machine_id_node_lock_take(machine_id_node_lock* lock);
void machine_id_node_lock_give(machine_id_node_lock* lock);
/* With the lock taken: gives it up until woken, then takes it again. */
void machine_id_node_lock_wait(machine_id_node_lock* lock);
/* Wakes every thread waiting on the lock. */
void machine_id_node_lock_wake(machine_id_node_lock* lock);

/* Where a call's thread tells the JavaScript thread it is done. */
typedef struct machine_id_node_meeting {
  machine_id_node_lock* lock;
  int arrived;
} machine_id_node_meeting;

/* Sets up meeting over a lock in the machine_id_node_lock_size() bytes at
   lock; returns 1, or 0 if the system refused it. */
int machine_id_node_meeting_init(machine_id_node_meeting* meeting, void* lock);

/* The call's thread: it has made its last Node-API call, and this is its
   last touch of the meeting and of the memory around it. */
void machine_id_node_meeting_arrive(machine_id_node_meeting* meeting);

/* Waits until the call's thread has arrived. */
void machine_id_node_meeting_await(machine_id_node_meeting* meeting);

/* Undoes init, once awaited: the memory around it is the awaiter's alone. */
void machine_id_node_meeting_end(machine_id_node_meeting* meeting);

#endif
