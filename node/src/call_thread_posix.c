/* SPDX-License-Identifier: MIT */
#define _POSIX_C_SOURCE 200809L /* pthread_sigmask */
#include <pthread.h>
#include <signal.h>

#include "call_thread.h"

struct machine_id_node_lock {
  pthread_mutex_t mutex;
  pthread_cond_t woken;
};

static void* thread_main(void* call) {
  machine_id_node_call_thread(call);
  return NULL;
}

int machine_id_node_thread_start(void* call) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  /* No signal of the host's is handled on this thread, and every one is
     blocked while it starts so that none lands before the mask is set. */
  sigset_t all, previous;
  sigfillset(&all);
  pthread_t thread;
  int started = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                pthread_sigmask(SIG_SETMASK, &all, &previous) == 0;
  if (started) {
    started = pthread_create(&thread, &attributes, thread_main, call) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, NULL);
  }
  pthread_attr_destroy(&attributes);
  return started;
}

size_t machine_id_node_lock_size(void) { return sizeof(machine_id_node_lock); }

int machine_id_node_lock_init(machine_id_node_lock* lock) {
  if (pthread_mutex_init(&lock->mutex, NULL) != 0) return 0;
  if (pthread_cond_init(&lock->woken, NULL) != 0) {
    pthread_mutex_destroy(&lock->mutex);
    return 0;
  }
  return 1;
}

void machine_id_node_lock_destroy(machine_id_node_lock* lock) {
  pthread_cond_destroy(&lock->woken);
  pthread_mutex_destroy(&lock->mutex);
}

void machine_id_node_lock_take(machine_id_node_lock* lock) { pthread_mutex_lock(&lock->mutex); }

void machine_id_node_lock_give(machine_id_node_lock* lock) { pthread_mutex_unlock(&lock->mutex); }

void machine_id_node_lock_wait(machine_id_node_lock* lock) {
  pthread_cond_wait(&lock->woken, &lock->mutex);
}

void machine_id_node_lock_wake(machine_id_node_lock* lock) { pthread_cond_broadcast(&lock->woken); }
