// SPDX-License-Identifier: MIT
#include "platform_uuid.h"

#include <cstring>

#include "platform.h"

void print_platform_uuid() noexcept {
  const pool_ref pool = autorelease_pool_create();
  if (pool == nullptr) {
    return;  // without a pool the string could not be freed
  }
  // Zeroed, so that every byte read is one that was set.
  char property[property_capacity] = {};
  uint32_t size = property_capacity;  // what comes back is not used: the text ends at its NUL
  string_ref text = nullptr;

  const registry_entry root = io_registry_entry_from_path("IOService:/");
  if (root != no_registry_entry) {
    if (io_registry_entry_get_property(root, "IOPlatformUUID", property, &size) == kern_success &&
        std::memchr(property, '\0', sizeof property) != nullptr) {
      text = ns_string_with_ascii(property);
    }
    // The string holds its own copy, so the entry goes before anything is written.
    io_object_release(root);
  }

  if (text != nullptr) {
    if (const char* utf8 = ns_string_utf8(text)) {
      write_to_stdout(utf8);
    }
  }
  autorelease_pool_release(pool);  // last: the UTF-8 text lives only as long as the pool
}
