// SPDX-License-Identifier: MIT
// The query's common rules (caller/machine_id_query.c) over a fake of the
// platform beneath them: which check comes first, the decimals a pair goes
// out as, where a bare name is looked for when the program's own path
// cannot be learnt, which files the folder rule is asked about, and what a
// caller is told of where a name leads.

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
  const char* own_path = "/opt/app/caller";     // nullptr: it cannot be learnt
  std::vector<std::string> runs;                // "challenge response" of each run
  machine_id_status verdict = machine_id_read;  // the folder rule's
  std::vector<std::string> looked_at;           // the files it was asked about
  std::uint64_t clock_ms = 1000;                // advanced by each lookup of the own path
  std::vector<std::uint64_t> deadlines;         // each run's
};
fake_platform platform;

}  // namespace

extern "C" {

// Names in UTF-8, as the system takes them.
machine_id_status machine_id_helper_in_units(helper_name helper, machine_id_lookup_storage*,
                                             helper_name* name) {
  *name = helper;
  return machine_id_read;
}

// The lookup's buffer, shorter than a real one's so that a name can outgrow it.
machine_id_path_buffer machine_id_helper_buffer(machine_id_lookup_storage* storage) {
  return {storage->file, nullptr, 48};
}

size_t machine_id_helper_path_limit(void) { return 64; }

int machine_id_helper_separates(helper_name path, size_t at) { return path.utf8[at] == '/'; }

size_t machine_id_helper_own_path(machine_id_path_buffer buffer) {
  platform.clock_ms += 50;  // a lookup that takes its time
  if (platform.own_path == nullptr) return 0;
  const size_t n = std::strlen(platform.own_path);
  if (n >= buffer.capacity) return 0;
  std::memcpy(buffer.utf8, platform.own_path, n + 1);
  return n;
}

machine_id_status machine_id_helper_trusted(helper_name file) {
  platform.looked_at.emplace_back(file.utf8);
  return platform.verdict;
}

// Tells a file as POSIX does: in UTF-8, when it fits with its NUL.
int machine_id_helper_tell(helper_name file, machine_id_path_buffer told) {
  const size_t n = std::strlen(file.utf8);
  if (n >= told.capacity) return 0;
  std::memcpy(told.utf8, file.utf8, n + 1);
  return 1;
}

// No module of its own: these rules are the program's lookup.
size_t machine_id_helper_module_path(machine_id_path_buffer) { return 0; }

// Nothing to hold off around a fake run.
machine_id_held_off machine_id_helper_hold_off(void) { return {}; }
void machine_id_helper_give_back(machine_id_held_off) {}

std::uint64_t machine_id_helper_clock_ms(void) { return platform.clock_ms; }

// Writes "ID" as a helper that accepted the pair and ended with status 0.
machine_id_helper_outcome machine_id_helper_run(helper_name, const char* challenge,
                                                const char* response, char* out, size_t,
                                                std::uint64_t deadline_ms) {
  platform.runs.push_back(std::string(challenge) + " " + response);
  platform.deadlines.push_back(deadline_ms);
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

// The timeout is the whole call's: the time a bare name's lookup takes
// comes out of what the run has left.
TEST(query_rules, the_deadline_counts_from_before_the_lookup) {
  platform = {};
  char out[8] = "?";
  ASSERT_EQ(machine_id_query_with("helper", 1, 2, out, sizeof out, 300), machine_id_read);
  EXPECT_EQ(platform.deadlines, std::vector<std::uint64_t>{1000 + 300});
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
    char buffer_units[32];
    const machine_id_path_buffer buffer = {buffer_units, nullptr, sizeof buffer_units};
    helper_name file = {nullptr, nullptr};
    const helper_name helper = {t.helper, nullptr};
    ASSERT_EQ(machine_id_helper_locate(helper, buffer, &file), t.status) << t.helper;
    if (t.file != nullptr) EXPECT_STREQ(file.utf8, t.file) << t.helper;
  }
}

// The folder rule judges the file a bare name leads to, and its verdict is
// the call's; a path with a directory is the caller's choice, never judged.
TEST(query_rules, the_folder_rule_judges_a_bare_names_file_alone) {
  struct judged_case {
    const char* own_path;
    const char* helper;
    machine_id_status verdict;
    machine_id_status status;
    const char* looked_at;  // nullptr: not asked
  };
  const judged_case cases[] = {
      {"/opt/app/caller", "helper", machine_id_read, machine_id_read, "/opt/app/helper"},
      {"/opt/app/caller", "helper", machine_id_untrusted, machine_id_untrusted, "/opt/app/helper"},
      {"/opt/app/caller", "helper", machine_id_not_started, machine_id_not_started,
       "/opt/app/helper"},
      {"/opt/app/caller", "/tmp/helper", machine_id_untrusted, machine_id_read, nullptr},
      {"/opt/app/caller", "./helper", machine_id_untrusted, machine_id_read, nullptr},
      {nullptr, "helper", machine_id_read, machine_id_not_started, nullptr},
  };
  for (const judged_case& t : cases) {
    platform = {};
    platform.own_path = t.own_path;
    platform.verdict = t.verdict;
    char units[48];
    const machine_id_path_buffer buffer = {units, nullptr, sizeof units};
    helper_name file = {nullptr, nullptr, 0};
    EXPECT_EQ(machine_id_helper_locate({t.helper, nullptr, 0}, buffer, &file), t.status)
        << t.helper;
    const std::vector<std::string> expected =
        t.looked_at == nullptr ? std::vector<std::string>{} : std::vector<std::string>{t.looked_at};
    EXPECT_EQ(platform.looked_at, expected) << t.helper;
  }
}

// What a caller is told of where a name leads: the file the lookup names,
// with the lookup's status, or "" where it names none or the caller's buffer
// cannot hold it.
TEST(query_rules, a_caller_is_told_the_file_a_name_leads_to) {
  struct told_case {
    const char* own_path;
    const char* helper;
    machine_id_status verdict;
    size_t capacity;  // the caller's buffer
    machine_id_status status;
    const char* told;
  };
  const told_case cases[] = {
      {"/opt/app/caller", "helper", machine_id_read, 48, machine_id_read, "/opt/app/helper"},
      {"/opt/app/caller", "helper", machine_id_untrusted, 48, machine_id_untrusted,
       "/opt/app/helper"},
      {"/opt/app/caller", "helper", machine_id_not_started, 48, machine_id_not_started,
       "/opt/app/helper"},
      {"/opt/app/caller", "helper", machine_id_read, 16, machine_id_read, "/opt/app/helper"},
      {"/opt/app/caller", "helper", machine_id_read, 15, machine_id_bad_argument, ""},
      {"/opt/app/caller", "/tmp/helper", machine_id_untrusted, 48, machine_id_read, "/tmp/helper"},
      {"/opt/app/caller", "/tmp/helper", machine_id_read, 11, machine_id_bad_argument, ""},
      {nullptr, "helper", machine_id_read, 48, machine_id_not_started, ""},
      {"/opt/app/caller", "a-name-longer-than-the-lookup-has-buffer-for-beside", machine_id_read,
       48, machine_id_bad_argument, ""},
      {"/opt/app/caller", "", machine_id_read, 48, machine_id_bad_argument, ""},
  };
  for (const told_case& t : cases) {
    platform = {};
    platform.own_path = t.own_path;
    platform.verdict = t.verdict;
    char told[48] = "?";
    const machine_id_path_buffer told_buffer = {told, nullptr, t.capacity};
    EXPECT_EQ(machine_id_helper_locate_into({t.helper, nullptr, 0}, told_buffer), t.status)
        << t.helper << " in " << t.capacity;
    EXPECT_STREQ(told, t.told) << t.helper << " in " << t.capacity;
  }
  char none[1] = {'?'};
  EXPECT_EQ(machine_id_helper_locate_into({"helper", nullptr, 0}, {none, nullptr, 0}),
            machine_id_bad_argument);
  EXPECT_EQ(none[0], '?');  // no buffer at all: nothing written
}

}  // namespace
