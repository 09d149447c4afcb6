// SPDX-License-Identifier: MIT
// The library with a fake random source in place of the system's:
// a failing source starts nothing; a working one's draw is what is sent.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fake_random.h"
#include "machine_id_caller.h"
#include "machine_id_query.h"

namespace fs = std::filesystem;

namespace {

TEST(query_random, a_failing_source_starts_nothing_and_sends_no_fixed_pair) {
  char pattern[] = "/tmp/query-random-XXXXXX";
  const fs::path folder = mkdtemp(pattern);
  const fs::path pid_file = folder / "probe.pid";
  setenv("PROBE_PID_FILE", pid_file.c_str(), 1);
  random_script = {};
  random_script.fails = true;
  char out[64] = "?";
  EXPECT_EQ(machine_id_query(PROBE, out, sizeof out, 10000), machine_id_no_random);
  EXPECT_STREQ(out, "");
  unsetenv("PROBE_PID_FILE");
  EXPECT_FALSE(fs::exists(pid_file)) << "the helper was started";
  fs::remove_all(folder);
}

TEST(query_random, sends_the_challenge_drawn_and_its_response) {
  const std::vector<std::uint8_t> bytes = {0x5A, 0xC3, 0x96, 0x0F};
  random_script = {};
  random_script.bytes = bytes;
  int32_t challenge = 0;
  ASSERT_TRUE(machine_id_fresh_challenge(&challenge));
  random_script = {};
  random_script.bytes = bytes;
  char out[512];
  ASSERT_EQ(machine_id_query(PROBE, out, sizeof out, 10000), machine_id_read) << out;
  const std::string report = out;
  EXPECT_EQ(
      report.substr(0, report.find(" | ")),
      "argc 3 " + std::to_string(challenge) + " " + std::to_string(machine_id_response(challenge)));
  EXPECT_EQ(random_script.requests.size(), 1u);
}

}  // namespace
