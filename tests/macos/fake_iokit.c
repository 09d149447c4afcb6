/* SPDX-License-Identifier: MIT
   I/O Kit for a Mach-O program run here: a registry of one entry,
   "IOService:/", whose "IOPlatformUUID" is MACHO_FAKE_UUID (or a fixed UUID).
   MACHO_FAKE_IOKIT=no-entry or no-property takes the entry or the property
   away. Misuse (a call through a released entry, a release too many, an
   entry never released, the wrong main port) is told on stderr, which the
   caller-level table requires to stay empty. */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "shim_library.h"

enum {
  root_entry = 0x1a03,
  io_return_bad_argument = (int32_t)0xe00002c2,
  io_return_no_space = (int32_t)0xe00002c5,
  io_return_not_found = (int32_t)0xe00002f0,
};

static const uint32_t master_port_default = 0; /* MACH_PORT_NULL, as on macOS */
static int references;

static void misuse(const char* what) { fprintf(stderr, "fake I/O Kit: %s\n", what); }

static int taken_away(const char* what) {
  const char* setting = getenv("MACHO_FAKE_IOKIT");
  return setting != NULL && strcmp(setting, what) == 0;
}

__attribute__((destructor)) static void check_released(void) {
  if (references > 0) misuse("an entry was never released");
}

static uint32_t fake_entry_from_path(uint32_t main_port, const char* path) {
  if (main_port != master_port_default) misuse("looked up through another main port");
  if (path == NULL || strcmp(path, "IOService:/") != 0 || taken_away("no-entry")) return 0;
  ++references;
  return root_entry;
}

static int32_t fake_get_property(uint32_t entry, const char* name, char* buffer, uint32_t* size) {
  if (entry != root_entry || references <= 0) {
    misuse("property read through an entry not held");
    return io_return_bad_argument;
  }
  if (name == NULL || buffer == NULL || size == NULL) {
    misuse("property read with a null argument");
    return io_return_bad_argument;
  }
  const char* value = getenv("MACHO_FAKE_UUID");
  if (value == NULL) value = "5E2A9C1B-7F3D-4B8E-9A61-0C4D2E8F7B35";
  if (strcmp(name, "IOPlatformUUID") != 0 || taken_away("no-property")) return io_return_not_found;
  const size_t length = strlen(value) + 1; /* a string property comes with its NUL */
  if (length > *size) return io_return_no_space;
  memcpy(buffer, value, length);
  *size = (uint32_t)length;
  return 0;
}

static int32_t fake_object_release(uint32_t object) {
  if (object != root_entry || references <= 0) {
    misuse("released an object not held");
    return io_return_bad_argument;
  }
  --references;
  return 0;
}

static const struct shim_symbol symbols[] = {
    {"_IOObjectRelease", (void*)fake_object_release},
    {"_IORegistryEntryFromPath", (void*)fake_entry_from_path},
    {"_IORegistryEntryGetProperty", (void*)fake_get_property},
    {"_kIOMasterPortDefault", (void*)&master_port_default},
};

const struct shim_library shim_iokit = {
    "/System/Library/Frameworks/IOKit.framework/Versions/A/IOKit", symbols,
    sizeof symbols / sizeof symbols[0]};
