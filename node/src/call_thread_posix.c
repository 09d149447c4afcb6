/* SPDX-License-Identifier: MIT */
#define _POSIX_C_SOURCE 200809L /* pthread_sigmask */
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>

#include "call_thread.h"

struct machine_id_node_meeting {
  pthread_mutex_t lock;
  pthread_cond_t arrived_changed;
  int arrived;
  int holders;
};

typedef struct thread_start {
  void (*run)(void*);
  void* argument;
} thread_start;

static void* thread_main(void* start_pointer) {
  const thread_start start = *(thread_start*)start_pointer;
  free(start_pointer);
  start.run(start.argument);
  return NULL;
}

int machine_id_node_thread_start(void (*run)(void* argument), void* argument) {
  thread_start* start = malloc(sizeof *start);
  if (start == NULL) return 0;
  start->run = run;
  start->argument = argument;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    free(start);
    return 0;
  }
  /* No signal of the host's is handled on this thread, and every one is
     blocked while it starts so that none lands before the mask is set. */
  sigset_t all, previous;
  sigfillset(&all);
  pthread_t thread;
  int started = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                pthread_sigmask(SIG_SETMASK, &all, &previous) == 0;
  if (started) {
    started = pthread_create(&thread, &attributes, thread_main, start) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, NULL);
  }
  pthread_attr_destroy(&attributes);
  if (!started) free(start);
  return started;
}

machine_id_node_meeting* machine_id_node_meeting_create(void) {
  machine_id_node_meeting* meeting = malloc(sizeof *meeting);
  if (meeting == NULL) return NULL;
  if (pthread_mutex_init(&meeting->lock, NULL) != 0) {
    free(meeting);
    return NULL;
  }
  if (pthread_cond_init(&meeting->arrived_changed, NULL) != 0) {
    pthread_mutex_destroy(&meeting->lock);
    free(meeting);
    return NULL;
  }
  meeting->arrived = 0;
  meeting->holders = 2;
  return meeting;
}

void machine_id_node_meeting_arrive(machine_id_node_meeting* meeting) {
  pthread_mutex_lock(&meeting->lock);
  meeting->arrived = 1;
  pthread_cond_broadcast(&meeting->arrived_changed);
  pthread_mutex_unlock(&meeting->lock);
}

void machine_id_node_meeting_await(machine_id_node_meeting* meeting) {
  pthread_mutex_lock(&meeting->lock);
  while (!meeting->arrived) pthread_cond_wait(&meeting->arrived_changed, &meeting->lock);
  pthread_mutex_unlock(&meeting->lock);
}

int machine_id_node_meeting_leave(machine_id_node_meeting* meeting) {
  pthread_mutex_lock(&meeting->lock);
  const int last = --meeting->holders == 0;
  pthread_mutex_unlock(&meeting->lock);
  if (last) {
    pthread_cond_destroy(&meeting->arrived_changed);
    pthread_mutex_destroy(&meeting->lock);
    free(meeting);
  }
  return last;
}
