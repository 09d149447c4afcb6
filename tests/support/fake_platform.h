// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"

// A platform that answers as configured and records every call, in order.
struct fake_platform {
  // How it answers.
  bool pool_fails = false;
  bool entry_missing = false;
  kern_status property_status = kern_success;
  std::string property_bytes;  // placed at the start of the buffer, NULs and all
  std::uint32_t size_written_back = 0;
  bool utf8_fails = false;

  // What it saw.
  std::vector<std::string> calls;
  std::string path_asked, property_asked;
  std::uint32_t size_offered = 0;
  bool buffer_offered_clear = false;  // every byte of it zero when handed over
  std::string written;
  int pools_in_force = 0;
  int entry_references = 0;
};

// Installs platform for the calls made until the guard is destroyed.
class fake_platform_scope {
 public:
  explicit fake_platform_scope(fake_platform& platform);
  ~fake_platform_scope();
  fake_platform_scope(const fake_platform_scope&) = delete;
  fake_platform_scope& operator=(const fake_platform_scope&) = delete;
};
