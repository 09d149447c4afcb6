// SPDX-License-Identifier: MIT
// The caller library in the caller's own process: the real helpers, a probe
// that reports how it was started, and helpers that fail in each way.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine_id_caller.h"
#include "machine_id_query.h"
#include "reference_identifiers.h"

namespace fs = std::filesystem;

namespace {

// Descriptors open in this process now.
std::vector<std::string> open_descriptors() {
  std::vector<std::string> names;
  DIR* dir = opendir("/proc/self/fd");
  for (struct dirent* e; dir != nullptr && (e = readdir(dir)) != nullptr;) {
    if (e->d_name[0] != '.' && std::atoi(e->d_name) != dirfd(dir)) names.push_back(e->d_name);
  }
  if (dir != nullptr) closedir(dir);
  return names;
}

// No child of this process, running or a zombie, is left.
bool no_children_left() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

struct query_result {
  machine_id_status status;
  std::string out;
};

query_result query(const std::string& helper, size_t capacity = 8192, uint32_t timeout = 10000) {
  std::vector<char> out(capacity, '?');
  const machine_id_status status = machine_id_query(helper.c_str(), out.data(), capacity, timeout);
  return {status, out.data()};
}

// A scratch folder with the probe under the names that choose its behaviour.
struct probe_folder {
  fs::path path;
  probe_folder() {
    char pattern[] = "/tmp/query-test-XXXXXX";
    path = mkdtemp(pattern);
    for (const char* name : {"probe", "hang", "flood"}) fs::copy_file(PROBE, path / name);
    std::ofstream(path / "write-15") << "#!/bin/sh\nprintf 0123456789abcde\n";
    std::ofstream(path / "write-16") << "#!/bin/sh\nprintf 0123456789abcdef\n";
    std::ofstream(path / "close-and-stay") << "#!/bin/sh\nprintf id; exec >&-; exec sleep 60\n";
    for (const char* name : {"write-15", "write-16", "close-and-stay"}) {
      fs::permissions(path / name, fs::perms::owner_all);
    }
    fs::create_directory(path / "a folder");
  }
  ~probe_folder() { fs::remove_all(path); }
};

const probe_folder& folder() {
  static const probe_folder f;
  return f;
}

TEST(query, reads_each_helpers_identifier) {
  const auto descriptors = open_descriptors();
  EXPECT_EQ(query(CPU_FINGERPRINT).out, reference_fingerprint());
  const query_result uuid = query(PLATFORM_UUID);
  EXPECT_EQ(uuid.status, reference_platform_uuid().empty() ? machine_id_refused : machine_id_read);
  EXPECT_EQ(uuid.out, reference_platform_uuid());
  EXPECT_EQ(open_descriptors(), descriptors);
  EXPECT_TRUE(no_children_left());
}

TEST(query, a_wrong_response_is_refused) {
  for (const char* helper : {CPU_FINGERPRINT, PLATFORM_UUID}) {
    char out[64] = "?";
    const int32_t challenge = machine_id_fresh_challenge();
    EXPECT_EQ(machine_id_query_with(helper, challenge, machine_id_response(challenge) ^ 1, out,
                                    sizeof out, 10000),
              machine_id_refused)
        << helper;
    EXPECT_STREQ(out, "");
  }
}

TEST(query, sends_exactly_the_two_decimals_and_nothing_else_of_the_caller) {
  // A descriptor the caller forgot to mark close-on-exec must not reach the child.
  const int stray = dup(1);
  ASSERT_GT(stray, 2);
  char out[512];
  ASSERT_EQ(machine_id_query_with((folder().path / "probe").c_str(), INT32_MIN, INT32_MAX, out,
                                  sizeof out, 10000),
            machine_id_read);
  close(stray);
  const std::string report = out;
  EXPECT_EQ(report.substr(0, report.find(" | ")), "argc 3 -2147483648 2147483647");
  EXPECT_EQ(report.substr(report.find(" | fds")), " | fds 0:/dev/null 1:pipe 2:/dev/null");
}

// The processors this thread may use.
std::vector<int> allowed_processors() {
  cpu_set_t set;
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

std::string probe_processors() {
  const query_result r = query((folder().path / "probe").string(), 512);
  const size_t from = r.out.find(" | cpus");
  const size_t to = r.out.find(" | fds");
  return from == std::string::npos ? "(" + r.out + ")" : r.out.substr(from + 7, to - from - 7);
}

TEST(query, binds_the_helper_to_the_first_processor_the_caller_may_use) {
  const std::vector<int> before = allowed_processors();
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(probe_processors(), " " + std::to_string(before.front()));
  EXPECT_EQ(allowed_processors(), before) << "the caller's own binding was not given back";
}

TEST(query, binds_to_the_callers_first_when_processor_0_is_not_allowed) {
  const std::vector<int> before = allowed_processors();
  if (before.size() < 3) GTEST_SKIP() << "needs three processors";
  cpu_set_t later;
  CPU_ZERO(&later);
  CPU_SET(before[1], &later);
  CPU_SET(before[2], &later);
  ASSERT_EQ(sched_setaffinity(0, sizeof later, &later), 0);
  EXPECT_EQ(probe_processors(), " " + std::to_string(before[1]));
  EXPECT_EQ(allowed_processors(), (std::vector<int>{before[1], before[2]}));
  cpu_set_t all;
  CPU_ZERO(&all);
  for (int cpu : before) CPU_SET(cpu, &all);
  sched_setaffinity(0, sizeof all, &all);
}

TEST(query, finds_a_bare_name_through_path_and_a_relative_path_from_here) {
  const std::string saved_path = std::getenv("PATH");
  const fs::path helper = CPU_FINGERPRINT;
  setenv("PATH", ("/nonexistent:" + helper.parent_path().string()).c_str(), 1);
  const query_result bare = query(helper.filename().string());
  setenv("PATH", saved_path.c_str(), 1);
  EXPECT_EQ(bare.status, machine_id_read);

  const fs::path saved_dir = fs::current_path();
  fs::current_path(helper.parent_path());
  const query_result relative = query("./" + helper.filename().string());
  fs::current_path(saved_dir);
  EXPECT_EQ(relative.status, machine_id_read);
  EXPECT_EQ(relative.out, bare.out);
}

struct failure_case {
  const char* name;
  const char* helper;  // in the probe folder
  size_t capacity;
  uint32_t timeout_ms;
  machine_id_status expected;
  const char* out;
  friend void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }
};

class failure : public testing::TestWithParam<failure_case> {};

TEST_P(failure, is_reported_as_what_it_is_and_leaves_nothing_behind) {
  const failure_case& t = GetParam();
  const fs::path pid_file = folder().path / (std::string(t.name) + ".pid");
  setenv("PROBE_PID_FILE", pid_file.c_str(), 1);
  const auto descriptors = open_descriptors();
  const query_result r = query((folder().path / t.helper).string(), t.capacity, t.timeout_ms);
  unsetenv("PROBE_PID_FILE");
  EXPECT_EQ(r.status, t.expected) << machine_id_status_text(r.status);
  EXPECT_EQ(r.out, t.out);
  EXPECT_EQ(open_descriptors(), descriptors);
  EXPECT_TRUE(no_children_left());
  long pid = 0;
  if (std::ifstream(pid_file) >> pid) {
    EXPECT_EQ(kill(static_cast<pid_t>(pid), 0), -1) << "the helper still runs";
  }
}

INSTANTIATE_TEST_SUITE_P(
    cases, failure,
    testing::Values(
        failure_case{"missing", "no-such-helper", 64, 10000, machine_id_not_started, ""},
        failure_case{"a_folder", "a folder", 64, 10000, machine_id_not_started, ""},
        failure_case{"hangs", "hang", 64, 300, machine_id_timed_out, ""},
        failure_case{"closes_stdout_and_stays", "close-and-stay", 64, 300, machine_id_timed_out,
                     ""},
        failure_case{"floods", "flood", 64, 10000, machine_id_too_long, ""},
        failure_case{"fills_the_room_exactly", "write-15", 16, 10000, machine_id_read,
                     "0123456789abcde"},
        failure_case{"one_byte_more", "write-16", 16, 10000, machine_id_too_long, ""}),
    [](const testing::TestParamInfo<failure_case>& info) { return std::string(info.param.name); });

TEST(query, fresh_challenges_are_agreed_and_vary) {
  std::vector<int32_t> seen;
  for (int i = 0; i < 32; ++i) {
    const int32_t c = machine_id_fresh_challenge();
    EXPECT_TRUE(machine_id_challenge_agreed(c)) << c;
    seen.push_back(c);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 16);
}

}  // namespace
