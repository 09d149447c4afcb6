// SPDX-License-Identifier: MIT
#pragma once

// The tests' table of keys (keys/key_table.h, written by tests/CMakeLists.txt
// from the fixed keys and scripts/band-cases.cmake).

#include <string>

#include "machine_id_query.h"

struct test_key {
  const char* name;
  machine_id_key key;
  int configure_band;    // cmake/key-band.cmake's k
  bool configure_takes;  // configure accepts the key (warning or not)
};

inline constexpr test_key test_keys[] = {
#include "key_table.h"
};

// The key as a row of the table is written, for messages.
inline std::string test_key_row(const test_key& t) {
  return std::string(t.name) + " " + std::to_string(t.key.first_mask) + "," +
         std::to_string(t.key.multiplier) + "," + std::to_string(t.key.second_mask) + "," +
         std::to_string(t.key.addend);
}
