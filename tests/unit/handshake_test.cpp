// SPDX-License-Identifier: MIT
#include "handshake.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "handshake_reference.h"

namespace {

constexpr handshake_constants largest{0x7fffffffu, 0x7fffffffu, 0x7fffffffu, 0x7fffffffu};
constexpr handshake_constants smallest{0u, 1u, 0u, 1u};
constexpr handshake_constants mixed{0x5a5a5a5au, 0x0001f3a7u, 0x13572468u, 0x7654321u};

// The build's own constants must satisfy the bounds the 64-bit form relies on.
static_assert(built_in_handshake.first_mask < 0x80000000u);
static_assert(built_in_handshake.multiplier > 0 && built_in_handshake.multiplier < 0x80000000u);
static_assert(built_in_handshake.second_mask < 0x80000000u);
static_assert(built_in_handshake.addend > 0 && built_in_handshake.addend < 0x80000000u);

struct form_case {
  const char* name;
  handshake_constants k;
  std::int32_t challenge;
  bool exact_in_range;  // where the two forms agree
  friend void PrintTo(const form_case& c, std::ostream* os) { *os << c.name; }
};

class handshake_forms : public testing::TestWithParam<form_case> {};

TEST_P(handshake_forms, match_the_exact_value_and_its_low_32_bits) {
  const form_case& t = GetParam();
  const __int128 exact = exact_response(t.challenge, t.k);
  ASSERT_EQ(fits_int32(exact), t.exact_in_range) << "case chosen wrongly";
  EXPECT_EQ(expected_response<std::int64_t>(t.challenge, t.k), exact);
  EXPECT_EQ(expected_response<std::int32_t>(t.challenge, t.k), low_32_bits(exact));
}

TEST_P(handshake_forms, accept_exactly_what_each_width_can_hold) {
  const form_case& t = GetParam();
  const std::int32_t wrapped = low_32_bits(exact_response(t.challenge, t.k));
  const std::string challenge = std::to_string(t.challenge);
  const auto accepts = [&](auto form, std::int64_t response) {
    const std::string text = std::to_string(response);
    char* argv[] = {const_cast<char*>("tool"), const_cast<char*>(challenge.c_str()),
                    const_cast<char*>(text.c_str()), nullptr};
    return verify_handshake<decltype(form)>(3, argv, t.k);
  };
  EXPECT_TRUE(accepts(std::int32_t{}, wrapped));
  EXPECT_EQ(accepts(std::int64_t{}, wrapped), t.exact_in_range);
  for (const std::int64_t off : {-1, 1}) {
    const std::int64_t near = std::int64_t{wrapped} + off;
    if (near < INT32_MIN || near > INT32_MAX) {
      continue;
    }
    EXPECT_FALSE(accepts(std::int32_t{}, near)) << off;
    EXPECT_FALSE(accepts(std::int64_t{}, near)) << off;
  }
}

INSTANTIATE_TEST_SUITE_P(
    cases, handshake_forms,
    testing::Values(form_case{"zero", built_in_handshake, 0, true},
                    form_case{"small_positive", built_in_handshake, 1234, true},
                    form_case{"small_negative", built_in_handshake, -4321, true},
                    form_case{"minus_one", built_in_handshake, -1, true},
                    form_case{"large_positive_wraps", built_in_handshake, 1 << 30, false},
                    form_case{"large_negative_wraps", built_in_handshake, -(1 << 30), false},
                    form_case{"int32_min", built_in_handshake, INT32_MIN, false},
                    form_case{"int32_max", built_in_handshake, INT32_MAX, false},
                    form_case{"identity_constants", smallest, 1000, true},
                    form_case{"identity_at_max", smallest, INT32_MAX, false},  // +1 +c overflows
                    form_case{"largest_constants_max", largest, INT32_MAX, false},
                    form_case{"largest_constants_min", largest, INT32_MIN, true},
                    form_case{"mixed_negative", mixed, -77777, false}),
    [](const testing::TestParamInfo<form_case>& info) { return std::string(info.param.name); });

TEST(handshake_count, refuses_any_count_but_two_arguments_even_with_a_correct_pair) {
  const std::int32_t challenge = 1234;
  const std::string response = std::to_string(expected_response<std::int32_t>(challenge));
  std::array<char*, 6> argv{
      const_cast<char*>("tool"), const_cast<char*>("1234"), const_cast<char*>(response.c_str()),
      const_cast<char*>("x"),    const_cast<char*>("y"),    nullptr};
  ASSERT_TRUE(verify_handshake<std::int32_t>(3, argv.data()));
  for (const int argc : {0, 1, 2, 4, 5}) {
    EXPECT_FALSE(verify_handshake<std::int32_t>(argc, argv.data())) << argc;
    EXPECT_FALSE(verify_handshake<std::int64_t>(argc, argv.data())) << argc;
  }
}

// A count other than three must not even look at the vector.
TEST(handshake_count, reads_no_argument_when_the_count_is_wrong) {
  char* argv[] = {nullptr};
  EXPECT_FALSE(verify_handshake<std::int32_t>(0, argv));
  EXPECT_FALSE(verify_handshake<std::int64_t>(2, argv));
}

}  // namespace
