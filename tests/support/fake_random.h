// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What the next machine_id_random_source_fill calls give, and what they were asked for.
struct fake_random {
  bool fails = false;
  std::vector<std::uint8_t> bytes;  // handed out in order, then zeros
  std::vector<std::size_t> requests;
};

// The random source linked in place of the system's.
extern fake_random random_script;
