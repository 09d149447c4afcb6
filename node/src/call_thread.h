/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_NODE_CALL_THREAD_H
#define MACHINE_ID_NODE_CALL_THREAD_H

/* The asynchronous call's own thread, and where it meets the JavaScript
   thread (meeting.c), over a lock and a wake-up of the platform's: one
   file per platform for those. */

/* Starts run(argument) on a new detached thread of its own (not one of
   libuv's pool); returns 1, or 0 if the system refused it. */
int machine_id_node_thread_start(void (*run)(void* argument), void* argument);

/* A lock with a condition to wait on. */
typedef struct machine_id_node_lock machine_id_node_lock;

/* A new lock; NULL if the system had no room for one. */
machine_id_node_lock* machine_id_node_lock_create(void);
void machine_id_node_lock_destroy(machine_id_node_lock* lock);
void machine_id_node_lock_take(machine_id_node_lock* lock);
void machine_id_node_lock_give(machine_id_node_lock* lock);
/* With the lock taken: gives it up until woken, then takes it again. */
void machine_id_node_lock_wait(machine_id_node_lock* lock);
/* Wakes every thread waiting on the lock. */
void machine_id_node_lock_wake(machine_id_node_lock* lock);

/* Where a call's thread and the JavaScript thread meet: held by both, until
   each has left it. */
typedef struct machine_id_node_meeting machine_id_node_meeting;

/* A meeting held by two; NULL if the system had no room for one. */
machine_id_node_meeting* machine_id_node_meeting_create(void);

/* The call's thread: it has made its last Node-API call. */
void machine_id_node_meeting_arrive(machine_id_node_meeting* meeting);

/* Waits until the call's thread has arrived. */
void machine_id_node_meeting_await(machine_id_node_meeting* meeting);

/* One holder is done with it; returns 1 when it was the last, who then owns
   what the meeting guarded (the meeting itself is gone). */
int machine_id_node_meeting_leave(machine_id_node_meeting* meeting);

#endif
