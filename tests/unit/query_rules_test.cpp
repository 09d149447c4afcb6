// SPDX-License-Identifier: MIT
// The query's common rules (caller/machine_id_query.c) over a fake of the
// platform beneath them: which check comes first, the decimals a pair goes
// out as, and where a bare name is looked for when the program's own path
// cannot be learnt.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fake_random.h"
#include "machine_id_caller.h"

extern "C" {
#include "helper_process.h"
}

namespace {

struct fake_platform {
  const char* own_path = "/opt/app/caller";  // nullptr: it cannot be learnt
  std::vector<std::string> runs;             // "challenge response" of each run
};
fake_platform platform;

}  // namespace

extern "C" {

size_t machine_id_helper_path_limit(void) { return 64; }

int machine_id_helper_separates(helper_name path, size_t at) { return path.utf8[at] == '/'; }

size_t machine_id_helper_own_path(machine_id_path_room room) {
  if (platform.own_path == nullptr) return 0;
  const size_t n = std::strlen(platform.own_path);
  if (n >= room.capacity) return 0;
  std::memcpy(room.utf8, platform.own_path, n + 1);
  return n;
}

// No module of its own: these rules are the program's lookup.
size_t machine_id_helper_module_path(machine_id_path_room) { return 0; }

// Writes "ID" as a helper that accepted the pair and ended with status 0.
machine_id_helper_outcome machine_id_helper_run(helper_name, const char* challenge,
                                                const char* response, char* out, size_t, uint32_t) {
  platform.runs.push_back(std::string(challenge) + " " + response);
  std::memcpy(out, "ID", 2);
  return {machine_id_read, 1, 2};
}

}  // extern "C"

namespace {

TEST(query_rules, a_bad_argument_is_told_before_a_timeout_of_0) {
  platform = {};
  char out[8] = "?";
  EXPECT_EQ(machine_id_query(nullptr, nullptr, 0, 0), machine_id_bad_argument);
  EXPECT_EQ(machine_id_query("", out, sizeof out, 0), machine_id_bad_argument);
  EXPECT_EQ(machine_id_query("helper", out, 0, 0), machine_id_bad_argument);
  EXPECT_EQ(machine_id_query_with(nullptr, 1, 2, out, sizeof out, 0), machine_id_bad_argument);
  EXPECT_EQ(machine_id_query("helper", out, sizeof out, 0), machine_id_timed_out);
  EXPECT_TRUE(platform.runs.empty());
}

TEST(query_rules, a_pair_goes_out_as_plain_signed_decimals) {
  struct pair_case {
    std::int32_t challenge, response;
    const char* sent;
  };
  const pair_case cases[] = {
      {0, 0, "0 0"},
      {-1, 1, "-1 1"},
      {9, -10, "9 -10"},
      {INT32_MIN, INT32_MAX, "-2147483648 2147483647"},
      {1000000000, -1000000000, "1000000000 -1000000000"},
  };
  for (const pair_case& t : cases) {
    platform = {};
    char out[8] = "?";
    ASSERT_EQ(machine_id_query_with("helper", t.challenge, t.response, out, sizeof out, 1000),
              machine_id_read);
    EXPECT_STREQ(out, "ID");
    EXPECT_EQ(platform.runs, std::vector<std::string>{t.sent});
  }
}

// Without the program's own folder a bare name names no file: the helper is
// not started, which is no mistake of the caller's.
TEST(query_rules, a_bare_name_is_not_started_when_the_programs_own_path_cannot_be_learnt) {
  struct locate_case {
    const char* own_path;
    const char* helper;
    machine_id_status status;
    const char* file;  // when located
  };
  const locate_case cases[] = {
      {"/opt/app/caller", "helper", machine_id_read, "/opt/app/helper"},
      {nullptr, "helper", machine_id_not_started, nullptr},
      {nullptr, "./helper", machine_id_read, "./helper"},
      {"caller", "helper", machine_id_not_started, nullptr},  // no folder in it
  };
  for (const locate_case& t : cases) {
    platform = {};
    platform.own_path = t.own_path;
    char room_units[32];
    const machine_id_path_room room = {room_units, nullptr, sizeof room_units};
    helper_name file = {nullptr, nullptr};
    const helper_name helper = {t.helper, nullptr};
    ASSERT_EQ(machine_id_helper_locate(helper, room, &file), t.status) << t.helper;
    if (t.file != nullptr) EXPECT_STREQ(file.utf8, t.file) << t.helper;
  }
}

}  // namespace
