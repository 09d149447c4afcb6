// SPDX-License-Identifier: MIT
// Every one of the 2^32 challenges, both forms, against the 128-bit reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "handshake.h"
#include "handshake_reference.h"

namespace {

struct space_totals {
  std::uint64_t checked = 0;
  std::uint64_t in_range = 0;
  std::uint64_t violations = 0;
  std::int64_t first_bad = 0;
};

// The agreements between the two forms, for one challenge.
bool forms_agree(std::int32_t c, const handshake_constants& k, bool& in_range) {
  const __int128 exact = exact_response(c, k);
  const std::int64_t wide = expected_response<std::int64_t>(c, k);
  const std::int32_t narrow = expected_response<std::int32_t>(c, k);
  in_range = fits_int32(exact);
  const bool wide_is_exact = wide == exact;  // no step overflows
  const bool narrow_is_low_bits = narrow == low_32_bits(exact);
  // In range both accept the exact value alone; beyond it the 64-bit form can
  // meet no 32-bit response, while the 32-bit form takes the wrapped one.
  const bool decisions = in_range ? (narrow == wide) : !fits_int32(wide);
  return wide_is_exact && narrow_is_low_bits && decisions;
}

space_totals walk_all_challenges(const handshake_constants& k) {
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  constexpr std::uint64_t space = std::uint64_t{1} << 32;
  std::vector<space_totals> totals(workers);
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      space_totals& t = totals[w];
      const std::uint64_t begin = space * w / workers, end = space * (w + 1) / workers;
      for (std::uint64_t i = begin; i < end; ++i) {
        const auto c = static_cast<std::int32_t>(static_cast<std::uint32_t>(i));
        bool in_range = false;
        if (!forms_agree(c, k, in_range) && t.violations++ == 0) t.first_bad = c;
        t.in_range += in_range;
      }
      t.checked = end - begin;
    });
  }
  for (std::thread& t : threads) t.join();
  space_totals sum;
  sum.first_bad = INT64_MAX;
  for (const space_totals& t : totals) {
    sum.checked += t.checked;
    sum.in_range += t.in_range;
    sum.violations += t.violations;
    if (t.violations) sum.first_bad = std::min(sum.first_bad, t.first_bad);
  }
  return sum;
}

void expect_whole_space(const handshake_constants& k) {
  const space_totals t = walk_all_challenges(k);
  EXPECT_EQ(t.checked, std::uint64_t{1} << 32);
  EXPECT_EQ(t.violations, 0u) << "first failing challenge " << t.first_bad;
  std::printf("%llu challenges checked, %llu with the exact value in range\n",
              static_cast<unsigned long long>(t.checked),
              static_cast<unsigned long long>(t.in_range));
}

TEST(challenge_space, built_in_key_every_challenge) { expect_whole_space(built_in_handshake); }

TEST(challenge_space, largest_key_every_challenge) {
  expect_whole_space({0x7fffffffu, 0x7fffffffu, 0x7fffffffu, 0x7fffffffu});
}

}  // namespace
