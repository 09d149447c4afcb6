/* SPDX-License-Identifier: MIT */
#include <stdlib.h>

#include "call_thread.h"

struct machine_id_node_meeting {
  machine_id_node_lock* lock;
  int arrived;
  int holders;
};

machine_id_node_meeting* machine_id_node_meeting_create(void) {
  machine_id_node_meeting* meeting = malloc(sizeof *meeting);
  if (meeting == NULL) return NULL;
  meeting->lock = machine_id_node_lock_create();
  if (meeting->lock == NULL) {
    free(meeting);
    return NULL;
  }
  meeting->arrived = 0;
  meeting->holders = 2;
  return meeting;
}

void machine_id_node_meeting_arrive(machine_id_node_meeting* meeting) {
  machine_id_node_lock_take(meeting->lock);
  meeting->arrived = 1;
  machine_id_node_lock_wake(meeting->lock);
  machine_id_node_lock_give(meeting->lock);
}

void machine_id_node_meeting_await(machine_id_node_meeting* meeting) {
  machine_id_node_lock_take(meeting->lock);
  while (!meeting->arrived) machine_id_node_lock_wait(meeting->lock);
  machine_id_node_lock_give(meeting->lock);
}

int machine_id_node_meeting_leave(machine_id_node_meeting* meeting) {
  machine_id_node_lock_take(meeting->lock);
  const int last = --meeting->holders == 0;
  machine_id_node_lock_give(meeting->lock);
  if (last) {
    machine_id_node_lock_destroy(meeting->lock);
    free(meeting);
  }
  return last;
}
