// SPDX-License-Identifier: MIT
// The fresh challenge behind a fake random source, built with a fixed key
// whose band is [-2^BAND_K, 2^BAND_K): the bytes it takes and where each
// draw lands.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fake_random.h"
#include "machine_id_caller.h"
#include "machine_id_query.h"

namespace {

constexpr int k = BAND_K;
constexpr int64_t half = int64_t{1} << k;
constexpr size_t bytes_needed = (k + 1 + 7) / 8;

// The little-endian bytes of value, as many as a draw takes.
std::vector<std::uint8_t> bytes_of(uint32_t value) {
  std::vector<std::uint8_t> bytes;
  for (size_t i = 0; i < bytes_needed; ++i)
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return bytes;
}

TEST(fresh_challenge, maps_one_draw_of_the_fewest_bytes_onto_the_band) {
  struct draw_case {
    std::vector<std::uint8_t> bytes;
    int64_t challenge;
  };
  const draw_case cases[] = {
      {std::vector<std::uint8_t>(bytes_needed, 0x00), -half},
      {std::vector<std::uint8_t>(bytes_needed, 0xFF), half - 1},  // bits above the band's dropped
      {bytes_of(static_cast<uint32_t>(half)), 0},
      {bytes_of(static_cast<uint32_t>(half - 1)), -1},
      {bytes_of(1), -half + 1},
      {bytes_of(static_cast<uint32_t>(2 * half - 2)), half - 2},
  };
  for (const draw_case& t : cases) {
    random_script = {};
    random_script.bytes = t.bytes;
    int32_t challenge = 12345;
    ASSERT_EQ(machine_id_fresh_challenge(&challenge), 1);
    EXPECT_EQ(challenge, t.challenge);
    EXPECT_EQ(random_script.requests, std::vector<size_t>{bytes_needed});
  }
}

TEST(fresh_challenge, the_band_is_agreed_and_the_next_wider_one_is_not) {
  const int64_t step =
      k <= 20 ? 1 : 4099;  // every challenge of a narrow band, a spread of a wide one
  for (int64_t c = -half; c < half; c += step) {
    ASSERT_TRUE(machine_id_challenge_agreed(static_cast<int32_t>(c))) << c;
  }
  EXPECT_TRUE(machine_id_challenge_agreed(static_cast<int32_t>(half - 1)));
  EXPECT_FALSE(machine_id_challenge_agreed(static_cast<int32_t>(2 * half - 1)) &&
               machine_id_challenge_agreed(static_cast<int32_t>(-2 * half)));
}

// The band as the draws show it, lowest to highest, against the exact
// formula worked out here in 64 bits: every challenge it can give is agreed.
TEST(fresh_challenge, every_challenge_it_can_draw_has_an_exact_response_that_fits) {
  int32_t ends[2] = {0, 0};
  for (int end = 0; end < 2; ++end) {
    random_script = {};
    random_script.bytes = std::vector<std::uint8_t>(bytes_needed, end == 0 ? 0x00 : 0xFF);
    ASSERT_EQ(machine_id_fresh_challenge(&ends[end]), 1);
  }
  const auto exact = [](int64_t c) {
    return ((c ^ int64_t{MACHINE_ID_FIRST_MASK}) * int64_t{MACHINE_ID_MULTIPLIER} ^
            int64_t{MACHINE_ID_SECOND_MASK}) +
           int64_t{MACHINE_ID_ADDEND} + c;
  };
  const auto fits = [&](int64_t c) { return exact(c) >= INT32_MIN && exact(c) <= INT32_MAX; };
  // Every challenge of a narrow band, a spread and both ends of a wide one.
  const int64_t step = ends[1] - int64_t{ends[0]} < (int64_t{1} << 22) ? 1 : 4099;
  for (int64_t c = ends[0]; c <= ends[1]; c += step) ASSERT_TRUE(fits(c)) << c;
  EXPECT_TRUE(fits(ends[1])) << ends[1];
}

TEST(fresh_challenge, a_failing_source_gives_no_challenge) {
  random_script = {};
  random_script.fails = true;
  int32_t challenge = 12345;
  EXPECT_EQ(machine_id_fresh_challenge(&challenge), 0);
  EXPECT_EQ(challenge, 12345);
}

}  // namespace
