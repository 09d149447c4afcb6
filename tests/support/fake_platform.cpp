// SPDX-License-Identifier: MIT
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

fake_platform* current = nullptr;
char pool_token;                       // the one pool's handle
constexpr registry_entry root = 0x42;  // the one entry's handle
std::string string_copy;               // the pool's one string

fake_platform& platform(const char* call) {
  static fake_platform unused;
  if (current == nullptr) {
    ADD_FAILURE() << call << " with no fake platform installed";
    return unused;
  }
  current->calls.push_back(call);
  return *current;
}

}  // namespace

fake_platform_scope::fake_platform_scope(fake_platform& p) { current = &p; }
fake_platform_scope::~fake_platform_scope() { current = nullptr; }

pool_ref autorelease_pool_create() noexcept {
  fake_platform& p = platform("pool_create");
  if (p.pool_fails) return nullptr;
  ++p.pools_in_force;
  return &pool_token;
}

void autorelease_pool_release(pool_ref pool) noexcept {
  fake_platform& p = platform("pool_release");
  EXPECT_EQ(pool, &pool_token);
  --p.pools_in_force;
  string_copy = "(released)";
}

registry_entry io_registry_entry_from_path(const char* path) noexcept {
  fake_platform& p = platform("entry_from_path");
  p.path_asked = path;
  if (p.entry_missing) return no_registry_entry;
  ++p.entry_references;
  return root;
}

kern_status io_registry_entry_get_property(registry_entry entry, const char* name, char* buffer,
                                           uint32_t* size) noexcept {
  fake_platform& p = platform("get_property");
  EXPECT_EQ(entry, root);
  EXPECT_GT(p.entry_references, 0) << "property read from a released entry";
  p.property_asked = name;
  p.size_offered = *size;
  p.buffer_offered_clear = std::all_of(buffer, buffer + *size, [](char c) { return c == 0; });
  EXPECT_LE(p.property_bytes.size(), *size) << "fixture larger than the buffer offered";
  std::memcpy(buffer, p.property_bytes.data(),
              std::min<std::size_t>(p.property_bytes.size(), *size));
  *size = p.size_written_back;
  return p.property_status;
}

kern_status io_object_release(registry_entry entry) noexcept {
  fake_platform& p = platform("entry_release");
  EXPECT_EQ(entry, root);
  --p.entry_references;
  return kern_success;
}

string_ref ns_string_with_ascii(const char* text) noexcept {
  fake_platform& p = platform("string");
  EXPECT_GT(p.pools_in_force, 0) << "string made with no pool in force";
  for (const char* c = text; *c != '\0'; ++c) {
    if (static_cast<unsigned char>(*c) > 127) return nullptr;
  }
  string_copy = text;
  return &string_copy;
}

const char* ns_string_utf8(string_ref string) noexcept {
  fake_platform& p = platform("utf8");
  EXPECT_EQ(string, &string_copy);
  return p.utf8_fails ? nullptr : string_copy.c_str();
}

void write_to_stdout(const char* text) noexcept {
  fake_platform& p = platform("write");
  EXPECT_GT(p.pools_in_force, 0) << "text written after its pool ended";
  p.written += text;
}
