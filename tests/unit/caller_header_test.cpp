// SPDX-License-Identifier: MIT
// The callers' header computes what the helpers accept, for the same key.

#include <gtest/gtest.h>

#include <cstdint>

#include "handshake.h"
#include "handshake_reference.h"
#include "machine_id_caller.h"

namespace {

TEST(caller_header, gives_the_response_each_helper_accepts) {
  std::uint64_t agreed = 0;
  // A spread over the whole space, its ends and the band around zero.
  for (std::int64_t c = INT32_MIN; c <= INT32_MAX; c += (c > -70000 && c < 70000) ? 1 : 65521) {
    const auto challenge = static_cast<std::int32_t>(c);
    const __int128 exact = exact_response(challenge, built_in_handshake);
    ASSERT_EQ(machine_id_exact_response(challenge), exact) << c;
    ASSERT_EQ(machine_id_response(challenge), expected_response<std::int32_t>(challenge)) << c;
    ASSERT_EQ(machine_id_challenge_agreed(challenge) != 0, fits_int32(exact)) << c;
    agreed += machine_id_challenge_agreed(challenge) != 0;
  }
  EXPECT_GT(agreed, 0u);
  for (const std::int32_t edge : {INT32_MIN, INT32_MAX, -1, 0}) {
    EXPECT_EQ(machine_id_response(edge), expected_response<std::int32_t>(edge)) << edge;
  }
}

}  // namespace
