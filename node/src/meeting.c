/* SPDX-License-Identifier: MIT */
#include "call_thread.h"

int machine_id_node_meeting_init(machine_id_node_meeting* meeting, void* lock) {
  meeting->lock = lock;
  meeting->arrived = 0;
  return machine_id_node_lock_init(meeting->lock);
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

void machine_id_node_meeting_end(machine_id_node_meeting* meeting) {
  machine_id_node_lock_destroy(meeting->lock);
}
