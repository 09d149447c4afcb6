// SPDX-License-Identifier: MIT
#pragma once

#include <stdint.h>

inline constexpr uint32_t uuid_text_length = 36;  // 8-4-4-4-12 hex digits

// Where the host keeps its identifiers, in the order they are tried: the
// machine ID, readable by every user, before the SMBIOS UUID, often readable
// by root alone, so that every user of a host gets the same identifier.
struct host_id_sources {
  const char* machine_id;       // 32 hex digits, e.g. /etc/machine-id
  const char* dbus_machine_id;  // the same form, where older systems keep it
  const char* product_uuid;     // 8-4-4-4-12, e.g. /sys/class/dmi/id/product_uuid
};

// Fills out with the first real identifier of sources as an upper-case UUID
// and a NUL; a missing, unreadable, malformed or placeholder value (all zeros,
// all F) passes to the next. Returns false, out unset, when none holds one.
bool read_host_uuid(const host_id_sources& sources, char (&out)[uuid_text_length + 1]) noexcept;
