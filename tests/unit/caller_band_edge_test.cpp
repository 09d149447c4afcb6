// SPDX-License-Identifier: MIT
// The callers' header at the ends of the agreed band, with a key (in
// support/edge_key) whose exact responses reach INT32_MAX and INT32_MIN + 1.

#include <gtest/gtest.h>

#include <cstdint>

#include "machine_id_caller.h"

namespace {

struct edge_case {
  std::int32_t challenge;
  std::int64_t exact;
  bool agreed;
};

TEST(caller_band_edge, agrees_up_to_the_last_challenge_whose_response_fits) {
  const edge_case cases[] = {
      {1073741823, INT32_MAX, true},
      {1073741824, std::int64_t{INT32_MAX} + 2, false},
      {-1073741824, INT32_MIN + 1, true},
      {-1073741825, std::int64_t{INT32_MIN} - 1, false},
      {INT32_MAX, std::int64_t{INT32_MAX} * 2 + 1, false},
      {INT32_MIN, std::int64_t{INT32_MIN} * 2 + 1, false},
  };
  for (const edge_case& t : cases) {
    EXPECT_EQ(machine_id_exact_response(t.challenge), t.exact) << t.challenge;
    EXPECT_EQ(machine_id_challenge_agreed(t.challenge) != 0, t.agreed) << t.challenge;
    // Beyond the band the 32-bit helper still takes the low 32 bits.
    EXPECT_EQ(machine_id_response(t.challenge),
              static_cast<std::int32_t>(static_cast<std::uint32_t>(t.exact)))
        << t.challenge;
  }
}

}  // namespace
