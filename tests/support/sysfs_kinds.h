// SPDX-License-Identifier: MIT
// The processor kinds a sysfs tree describes, as the tests ask of them.
#ifndef MACHINE_ID_TESTS_SYSFS_KINDS_H
#define MACHINE_ID_TESTS_SYSFS_KINDS_H

#include "processor_kinds.h"

// Whether the kinds under devices (a /sys/devices tree) are known, read into kinds.
inline bool kinds_known_in(const char* devices, machine_id_kinds* kinds) {
  return machine_id_kinds_read_sysfs(devices, kinds) == machine_id_kinds_known;
}

#endif
