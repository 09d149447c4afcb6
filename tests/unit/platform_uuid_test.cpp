// SPDX-License-Identifier: MIT
#include "platform_uuid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace {

using calls = std::vector<std::string>;

const calls every_step{"pool_create", "entry_from_path", "get_property", "string", "entry_release",
                       "utf8",        "write",           "pool_release"};

fake_platform run(fake_platform p) {
  fake_platform_scope scope(p);
  print_platform_uuid();
  return p;
}

fake_platform answering(std::string bytes, std::uint32_t size_back) {
  fake_platform p;
  p.property_bytes = std::move(bytes);
  p.size_written_back = size_back;
  return p;
}

TEST(platform_uuid, takes_every_step_once_in_order_and_writes_the_value) {
  const fake_platform p =
      run(answering(std::string("12345678-ABCD-ef01-2345-6789ABCDEF01\0", 37), 37));
  EXPECT_EQ(p.calls, every_step);
  EXPECT_EQ(p.written, "12345678-ABCD-ef01-2345-6789ABCDEF01");
  EXPECT_EQ(p.path_asked, "IOService:/");
  EXPECT_EQ(p.property_asked, "IOPlatformUUID");
  EXPECT_EQ(p.size_offered, 4096u);
  EXPECT_EQ(p.pools_in_force, 0);
  EXPECT_EQ(p.entry_references, 0);
}

// Bytes after the first NUL never reach stdout, whatever count comes back.
TEST(platform_uuid, writes_only_up_to_the_first_nul_whatever_count_comes_back) {
  std::string bytes("Ab c\0SECRET", 11);
  bytes.resize(4096, 'Z');
  for (const std::uint32_t back : {0u, 4u, 5u, 11u, 4096u, 0xffffffffu}) {
    EXPECT_EQ(run(answering(bytes, back)).written, "Ab c") << "count written back " << back;
  }
}

// A value placed without its NUL is read no further than the bytes placed:
// the buffer is handed over cleared, so what follows them is NUL.
TEST(platform_uuid, reads_no_byte_the_platform_did_not_set) {
  const fake_platform p = run(answering("ABCD", 4));
  EXPECT_TRUE(p.buffer_offered_clear);
  EXPECT_EQ(p.written, "ABCD");
}

TEST(platform_uuid, writes_a_value_that_fills_the_buffer_whole) {
  std::string longest(4095, 'u');
  longest += '\0';
  EXPECT_EQ(run(answering(longest, 4096)).written, std::string(4095, 'u'));
}

struct failure_case {
  const char* name;
  fake_platform platform;
  calls expected;
  friend void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }
};

fake_platform with(void (*change)(fake_platform&)) {
  fake_platform p = answering(std::string("ABCD\0", 5), 5);
  change(p);
  return p;
}

std::vector<failure_case> failure_cases() {
  return {
      {"no_pool", with([](fake_platform& p) { p.pool_fails = true; }), {"pool_create"}},
      {"no_entry_at_path",
       with([](fake_platform& p) { p.entry_missing = true; }),
       {"pool_create", "entry_from_path", "pool_release"}},
      {"property_missing",
       with([](fake_platform& p) { p.property_status = -536870160; }),
       {"pool_create", "entry_from_path", "get_property", "entry_release", "pool_release"}},
      {"value_does_not_fit",
       with([](fake_platform& p) {
         p.property_status = -536870181;
         p.property_bytes.assign(4096, 'x');  // what a platform may leave there
       }),
       {"pool_create", "entry_from_path", "get_property", "entry_release", "pool_release"}},
      {"no_nul_in_the_buffer",
       with([](fake_platform& p) { p.property_bytes.assign(4096, 'x'); }),
       {"pool_create", "entry_from_path", "get_property", "entry_release", "pool_release"}},
      {"not_ascii",
       with([](fake_platform& p) { p.property_bytes = std::string("AB\xC3\xA9\0", 5); }),
       {"pool_create", "entry_from_path", "get_property", "string", "entry_release",
        "pool_release"}},
      {"no_utf8_text",
       with([](fake_platform& p) { p.utf8_fails = true; }),
       {"pool_create", "entry_from_path", "get_property", "string", "entry_release", "utf8",
        "pool_release"}},
  };
}

class platform_uuid_failure : public testing::TestWithParam<failure_case> {};

TEST_P(platform_uuid_failure, writes_nothing_and_releases_what_it_obtained) {
  const fake_platform p = run(GetParam().platform);
  EXPECT_EQ(p.calls, GetParam().expected);
  EXPECT_EQ(p.written, "");
  EXPECT_EQ(p.pools_in_force, 0);
  EXPECT_EQ(p.entry_references, 0);
}

INSTANTIATE_TEST_SUITE_P(cases, platform_uuid_failure, testing::ValuesIn(failure_cases()),
                         [](const testing::TestParamInfo<failure_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
