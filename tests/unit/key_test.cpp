// SPDX-License-Identifier: MIT
// A key given at run time, over the tests' table of keys (keys/key_table.h,
// written by tests/CMakeLists.txt): the band the library computes is the
// one configure's rule gives, the keys configure refuses are refused and
// those it takes are taken; and behind a fake random source, the bytes a
// fresh challenge takes and where each draw lands in the key's band.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fake_random.h"
#include "machine_id_formula.h"
#include "machine_id_query.h"
#include "test_keys.h"

namespace {

// The keys the library takes, with their k.
std::vector<std::pair<machine_id_key, int>> taken_keys() {
  std::vector<std::pair<machine_id_key, int>> keys;
  for (const test_key& t : test_keys) {
    if (t.configure_takes) keys.emplace_back(t.key, t.configure_band);
  }
  return keys;
}

// The little-endian bytes of value, as many as a draw for band k takes.
std::vector<std::uint8_t> bytes_of(uint32_t value, int k) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < (k + 1 + 7) / 8; ++i)
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return bytes;
}

TEST(key, the_band_is_configures_and_the_keys_it_refuses_are_refused) {
  for (const test_key& t : test_keys) {
    const machine_id_key& k = t.key;
    EXPECT_EQ(machine_id_formula_band(k.first_mask, k.multiplier, k.second_mask, k.addend),
              t.configure_band)
        << test_key_row(t);
    EXPECT_EQ(machine_id_key_band(&k), t.configure_takes ? t.configure_band : -1)
        << test_key_row(t);
  }
}

// What configure refuses before any band: a constant of 2^31 or more, a
// multiplier or addend of 0 (scripts/bad-constants.cmake); and no key at all.
TEST(key, constants_out_of_range_are_refused) {
  const machine_id_key good = {1, 1, 1, 1};
  ASSERT_EQ(machine_id_key_band(&good), 29);
  const machine_id_key bad[] = {
      {2147483648u, 1, 1, 1}, {1, 0, 1, 1},           {1, 2147483648u, 1, 1},
      {1, 1, 2147483648u, 1}, {1, 1, 1, 0},           {1, 1, 1, 2147483648u},
      {1, 1, 1, 4294967295u}, {4294967295u, 1, 1, 1},
  };
  for (const machine_id_key& k : bad) {
    EXPECT_EQ(machine_id_key_band(&k), -1)
        << k.first_mask << "," << k.multiplier << "," << k.second_mask << "," << k.addend;
    random_script = {};
    int32_t challenge = 12345;
    EXPECT_EQ(machine_id_key_fresh_challenge(&k, &challenge), 0);
    EXPECT_EQ(challenge, 12345);
    EXPECT_TRUE(random_script.requests.empty());
    EXPECT_EQ(machine_id_key_response(&k, 5), 0);
  }
  EXPECT_EQ(machine_id_key_band(nullptr), -1);
  int32_t challenge = 12345;
  EXPECT_EQ(machine_id_key_fresh_challenge(nullptr, &challenge), 0);
  EXPECT_EQ(challenge, 12345);
}

TEST(key, a_draw_takes_the_fewest_bytes_and_maps_onto_the_keys_band) {
  for (const auto& [key, k] : taken_keys()) {
    const int64_t half = int64_t{1} << k;
    const size_t bytes_needed = static_cast<size_t>(k + 1 + 7) / 8;
    struct draw_case {
      std::vector<std::uint8_t> bytes;
      int64_t challenge;
    };
    const draw_case cases[] = {
        {std::vector<std::uint8_t>(bytes_needed, 0x00), -half},
        {std::vector<std::uint8_t>(bytes_needed, 0xFF), half - 1},  // bits above the band's dropped
        {bytes_of(static_cast<uint32_t>(half), k), 0},
        {bytes_of(static_cast<uint32_t>(half - 1), k), -1},
        {bytes_of(1, k), -half + 1},
        {bytes_of(static_cast<uint32_t>(2 * half - 2), k), half - 2},
    };
    for (const draw_case& t : cases) {
      random_script = {};
      random_script.bytes = t.bytes;
      int32_t challenge = 12345;
      ASSERT_EQ(machine_id_key_fresh_challenge(&key, &challenge), 1) << k;
      EXPECT_EQ(challenge, t.challenge) << k;
      EXPECT_EQ(random_script.requests, std::vector<size_t>{bytes_needed}) << k;
    }
  }
}

// The band as the draws show it, lowest to highest, against the exact
// formula: every challenge it can give is agreed, and the response sent is
// the exact one; the draws' ends are [-2^k, 2^k)'s.
TEST(key, every_challenge_a_draw_can_give_is_agreed_and_answered_exactly) {
  for (const auto& [key, k] : taken_keys()) {
    int32_t ends[2] = {0, 0};
    for (int end = 0; end < 2; ++end) {
      random_script = {};
      random_script.bytes = std::vector<std::uint8_t>(4, end == 0 ? 0x00 : 0xFF);
      ASSERT_EQ(machine_id_key_fresh_challenge(&key, &ends[end]), 1);
    }
    EXPECT_EQ(ends[0], -(int64_t{1} << k));
    EXPECT_EQ(ends[1], (int64_t{1} << k) - 1);
    // The key captured by name: clang 14 captures no structured binding.
    const auto exact = [&key = key](int64_t c) {
      return machine_id_formula_exact(static_cast<int32_t>(c), key.first_mask, key.multiplier,
                                      key.second_mask, key.addend);
    };
    const auto fits = [&](int64_t c) { return exact(c) >= INT32_MIN && exact(c) <= INT32_MAX; };
    // Every challenge of a narrow band, a spread and both ends of a wide one.
    const int64_t step = k <= 20 ? 1 : 4099;
    for (int64_t c = ends[0]; c <= ends[1]; c += step) {
      ASSERT_TRUE(fits(c)) << k << " " << c;
      ASSERT_EQ(machine_id_key_response(&key, static_cast<int32_t>(c)), exact(c)) << k << " " << c;
    }
    EXPECT_TRUE(fits(ends[1])) << k;
  }
}

TEST(key, a_failing_source_gives_no_challenge) {
  const machine_id_key key = test_keys[0].key;
  random_script = {};
  random_script.fails = true;
  int32_t challenge = 12345;
  EXPECT_EQ(machine_id_key_fresh_challenge(&key, &challenge), 0);
  EXPECT_EQ(challenge, 12345);
}

}  // namespace
