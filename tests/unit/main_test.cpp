// SPDX-License-Identifier: MIT
// Each tool's main, linked against fakes: a refusal does no work at all.

#include <gtest/gtest.h>

#include <string>

#include "fake_cpuid.h"
#include "fake_platform.h"
#include "handshake.h"

int cpu_fingerprint_main(int argc, char** argv);
int platform_uuid_main(int argc, char** argv);

namespace {

struct pair_text {
  std::string challenge = "321";
  std::string response;
  char* argv[4];
  explicit pair_text(std::int64_t r) : response(std::to_string(r)) {
    argv[0] = const_cast<char*>("tool");
    argv[1] = challenge.data();
    argv[2] = response.data();
    argv[3] = nullptr;
  }
};

TEST(cpu_fingerprint_main, queries_nothing_on_refusal_and_every_leaf_on_acceptance) {
  const std::int32_t right = expected_response<std::int32_t>(321);
  fake_cpu cpu;
  cpu.answer = [](std::uint32_t, std::uint32_t) { return cpuid_registers{}; };
  fake_cpu_scope scope(cpu);
  testing::internal::CaptureStdout();
  EXPECT_EQ(cpu_fingerprint_main(3, pair_text(right + 1).argv), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(cpu.calls.empty());

  testing::internal::CaptureStdout();
  EXPECT_EQ(cpu_fingerprint_main(3, pair_text(right).argv), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(24, '0'));
  EXPECT_EQ(cpu.calls.size(), 6u);
}

TEST(platform_uuid_main, creates_no_pool_and_obtains_no_entry_on_refusal) {
  const std::int64_t right = expected_response<std::int64_t>(321);
  fake_platform p;
  p.property_bytes = std::string("ID\0", 3);
  fake_platform_scope scope(p);
  EXPECT_EQ(platform_uuid_main(3, pair_text(right - 1).argv), 0);
  EXPECT_EQ(platform_uuid_main(2, pair_text(right).argv), 0);
  EXPECT_TRUE(p.calls.empty());

  EXPECT_EQ(platform_uuid_main(3, pair_text(right).argv), 0);
  EXPECT_EQ(p.written, "ID");
  ASSERT_FALSE(p.calls.empty());
  EXPECT_EQ(p.calls.front(), "pool_create");
}

}  // namespace
