// SPDX-License-Identifier: MIT
// Hosts without I/O Kit and Foundation: a registry whose root entry
// "IOService:/" carries "IOPlatformUUID" when the host has an identifier, and
// a pool and strings that behave as the tool relies on. No allocation: the
// pool's storage is static, and one pool holds one string at a time.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host_id_sources.h"
#include "platform.h"

namespace {

constexpr registry_entry root_entry = 0x103;  // any non-null handle
constexpr const char* root_path = "IOService:/";
constexpr const char* uuid_property = "IOPlatformUUID";
constexpr host_id_sources host_sources = {"/etc/machine-id", "/var/lib/dbus/machine-id",
                                          "/sys/class/dmi/id/product_uuid"};

// Any non-zero status tells the tool that nothing was placed.
constexpr kern_status status_bad_argument = -1;
constexpr kern_status status_not_found = -2;
constexpr kern_status status_no_space = -3;

int root_references = 0;

struct pool_storage {
  bool in_force;
  bool holds_string;
  char text[property_capacity];
};
pool_storage pool;

// Reads the start of a small file into buffer; the count read, or -1.
long read_start(const char* path, char* buffer, unsigned long capacity) noexcept {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return -1;
  }
  unsigned long filled = 0;
  while (filled < capacity) {
    const ssize_t n = ::read(fd, buffer + filled, capacity - filled);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    filled += static_cast<unsigned long>(n);
  }
  ::close(fd);
  return static_cast<long>(filled);
}

bool is_hex(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char upper(char c) noexcept {
  return (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A file's content is its text alone, or its text and one line ending.
bool is_single_line(const char* text, long count, unsigned long length) noexcept {
  return count >= 0 && (static_cast<unsigned long>(count) == length ||
                        (static_cast<unsigned long>(count) == length + 1 && text[length] == '\n'));
}

constexpr bool is_dash_position(uint32_t i) noexcept {
  return i == 8 || i == 13 || i == 18 || i == 23;
}

// Reads one source of length characters (32 bare hex digits, or a UUID with
// its dashes) into out as an upper-case UUID. Firmware that never set its
// UUID reports all zeros or all F: such a value names no one machine.
bool read_identifier(const char* path, uint32_t length,
                     char (&out)[uuid_text_length + 1]) noexcept {
  char text[uuid_text_length + 2];
  const long count = read_start(path, text, sizeof text);
  if (!is_single_line(text, count, length)) {
    return false;
  }
  const bool dashed = length == uuid_text_length;
  char uuid[uuid_text_length + 1];
  bool all_zero = true;
  bool all_f = true;
  for (uint32_t i = 0, from = 0; i < uuid_text_length; ++i) {
    if (is_dash_position(i)) {
      if (dashed && text[from++] != '-') {
        return false;
      }
      uuid[i] = '-';
      continue;
    }
    const char c = text[from++];
    if (!is_hex(c)) {
      return false;
    }
    uuid[i] = upper(c);
    all_zero = all_zero && uuid[i] == '0';
    all_f = all_f && uuid[i] == 'F';
  }
  if (all_zero || all_f) {
    return false;
  }
  uuid[uuid_text_length] = '\0';
  for (uint32_t i = 0; i <= uuid_text_length; ++i) {
    out[i] = uuid[i];
  }
  return true;
}

}  // namespace

bool read_host_uuid(const host_id_sources& sources, char (&out)[uuid_text_length + 1]) noexcept {
  constexpr uint32_t machine_id_digits = 32;
  return read_identifier(sources.machine_id, machine_id_digits, out) ||
         read_identifier(sources.dbus_machine_id, machine_id_digits, out) ||
         read_identifier(sources.product_uuid, uuid_text_length, out);
}

pool_ref autorelease_pool_create() noexcept {
  if (pool.in_force) {
    return nullptr;  // one pool at a time is all this layer offers
  }
  pool.in_force = true;
  pool.holds_string = false;
  return &pool;
}

void autorelease_pool_release(pool_ref handle) noexcept {
  if (handle != &pool || !pool.in_force) {
    return;
  }
  std::memset(pool.text, 0, sizeof pool.text);
  pool.holds_string = false;
  pool.in_force = false;
}

registry_entry io_registry_entry_from_path(const char* path) noexcept {
  if (path == nullptr || std::strcmp(path, root_path) != 0) {
    return no_registry_entry;
  }
  ++root_references;
  return root_entry;
}

kern_status io_registry_entry_get_property(registry_entry entry, const char* name, char* buffer,
                                           uint32_t* size) noexcept {
  if (entry != root_entry || root_references <= 0 || name == nullptr || buffer == nullptr ||
      size == nullptr) {
    return status_bad_argument;
  }
  char uuid[uuid_text_length + 1];
  if (std::strcmp(name, uuid_property) != 0 || !read_host_uuid(host_sources, uuid)) {
    return status_not_found;
  }
  if (*size < sizeof uuid) {
    return status_no_space;
  }
  std::memcpy(buffer, uuid, sizeof uuid);
  *size = sizeof uuid;
  return kern_success;
}

kern_status io_object_release(registry_entry entry) noexcept {
  if (entry != root_entry || root_references <= 0) {
    return status_bad_argument;
  }
  --root_references;
  return kern_success;
}

string_ref ns_string_with_ascii(const char* text) noexcept {
  if (!pool.in_force || pool.holds_string || text == nullptr) {
    return nullptr;
  }
  uint32_t length = 0;
  for (; text[length] != '\0'; ++length) {
    if (static_cast<unsigned char>(text[length]) > 127 || length + 1 == sizeof pool.text) {
      return nullptr;  // not ASCII, or longer than any registry value
    }
  }
  std::memcpy(pool.text, text, length + 1);
  pool.holds_string = true;
  return pool.text;
}

const char* ns_string_utf8(string_ref string) noexcept {
  if (string != pool.text || !pool.holds_string) {
    return nullptr;
  }
  return pool.text;  // ASCII is its own UTF-8
}

void write_to_stdout(const char* text) noexcept { std::fputs(text, stdout); }
