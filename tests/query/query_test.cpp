// SPDX-License-Identifier: MIT
// The caller library in the caller's own process: the real helpers, a probe
// that reports how it was started, helpers that fail or misbehave in each
// way, and callers whose environment is hostile. With --no-pidfd every test
// runs again with pidfd_open refused, as on a kernel before 5.3; with
// --no-pidfd-wait with waitid refusing a pidfd, as on Linux 5.3.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "machine_id_caller.h"
#include "machine_id_query.h"
extern "C" {
#include "processor_kinds.h"
}
#include "reference_identifiers.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// What this process's signals and reaping did, in order: kill() targets
// (the library's calls land in the kill below) and the children a SIGCHLD
// handler of the test reaped. Written from a signal handler: lock-free.
enum { signal_sent = 1, child_reaped = 2 };
struct event {
  int kind;
  pid_t pid;
};
event events[4096];
std::atomic<int> event_count{0};
std::atomic<bool> recording{false};

void record(int kind, pid_t pid) {
  if (!recording.load()) return;
  const int at = event_count.fetch_add(1);
  if (at < static_cast<int>(std::size(events))) events[at] = {kind, pid};
}

}  // namespace

// The library's kill() calls, recorded and passed on.
extern "C" int kill(pid_t pid, int signal) noexcept {
  record(signal_sent, pid);
  return static_cast<int>(syscall(SYS_kill, pid, signal));
}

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

// Whether pid has ended (gone, or a zombie), giving a killed process a
// moment to die.
bool has_ended(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const size_t paren = text.rfind(')');
    if (paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z')
      return true;
    usleep(10000);
  }
  return false;
}

// The process IDs written, one a line, to a pid file.
std::vector<pid_t> pids_in(const fs::path& file) {
  std::vector<pid_t> pids;
  std::ifstream in(file);
  for (long pid; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
  return pids;
}

struct query_result {
  machine_id_status status;
  std::string out;
};

query_result query(const std::string& helper, size_t capacity = 8192, uint32_t timeout = 10000) {
  std::vector<char> out(capacity, '?');
  const machine_id_status status = machine_id_query(helper.c_str(), out.data(), capacity, timeout);
  return {status, std::string(out.data())};
}

// A scratch folder with the probe under the names that choose its
// behaviour, and scripts that misbehave in the other ways. Each records
// every process it starts in PROBE_PID_FILE.
struct probe_folder {
  fs::path path;
  probe_folder() {
    char pattern[] = "/tmp/query-test-XXXXXX";
    path = mkdtemp(pattern);
    for (const char* name : {"probe", "hang", "flood", "exit3", "nulbyte"}) {
      fs::copy_file(PROBE, path / name);
    }
    const std::pair<const char*, const char*> scripts[] = {
        {"write-15", "printf 0123456789abcde"},
        {"write-16", "printf 0123456789abcdef"},
        {"close-and-stay", "echo $$ >>\"$PROBE_PID_FILE\"; printf id; exec >&-; exec sleep 60"},
        {"descendant",
         "echo $$ >>\"$PROBE_PID_FILE\"; sleep 60 & echo $! >>\"$PROBE_PID_FILE\"; printf ID"},
        {"aborts", "ulimit -c 0; printf PARTIAL-ID; kill -ABRT $$"},
        {"killed", "printf ID; kill -KILL $$"},
        {"exits-3-silently", "exit 3"},
        {"only-nuls", "printf '\\000\\000\\000'"},
        // Once the helper has ended (a zombie), what it left behind writes
        // on for seconds, without a pause.
        {"descendant-writes-on",
         "p=$$; (while s=$(cut -d' ' -f3 /proc/$p/stat 2>/dev/null) && [ \"$s\" != Z ]; do "
         "sleep 0.001; done; i=0; while [ $i -lt 1500 ]; do printf x; sleep 0.002; "
         "i=$((i+1)); done) & echo $! >>\"$PROBE_PID_FILE\"; printf ID"},
    };
    for (const auto& [name, body] : scripts) {
      std::ofstream(path / name) << "#!/bin/sh\n" << body << "\n";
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

std::string probe() { return (folder().path / "probe").string(); }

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
    int32_t challenge = 0;
    ASSERT_TRUE(machine_id_fresh_challenge(&challenge));
    EXPECT_EQ(machine_id_query_with(helper, challenge, machine_id_response(challenge) ^ 1, out,
                                    sizeof out, 10000),
              machine_id_refused)
        << helper;
    EXPECT_STREQ(out, "");
  }
}

TEST(query, gives_the_helper_exactly_the_two_decimals_and_nothing_of_the_callers) {
  // A descriptor the caller forgot to mark close-on-exec, stdin on a file,
  // a signal ignored and one blocked: none of it may reach the helper.
  const int stray = dup(1);
  ASSERT_GT(stray, 2);
  const int saved_stdin = dup(0);
  const int file = open((folder().path / "stdin").c_str(), O_RDONLY | O_CREAT, 0600);
  ASSERT_GE(file, 0);
  dup2(file, 0);
  close(file);
  struct sigaction ignore = {}, saved_term = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, &saved_term);
  sigset_t blocked, saved_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &blocked, &saved_mask);

  char out[1024];
  const machine_id_status status =
      machine_id_query_with(probe().c_str(), INT32_MIN, INT32_MAX, out, sizeof out, 10000);

  pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
  sigaction(SIGTERM, &saved_term, nullptr);
  dup2(saved_stdin, 0);
  close(saved_stdin);
  close(stray);
  ASSERT_EQ(status, machine_id_read) << out;
  const std::string report = out;
  EXPECT_EQ(report.substr(0, report.find(" | ")), "argc 3 -2147483648 2147483647");
  EXPECT_NE(report.find(" | group own | SigIgn "), std::string::npos) << report;
  // Signals 32 and 33 are the C library's own, which its posix_spawn ignores.
  const auto mask = [&](const char* field) {
    const size_t at = report.find(field);
    return at == std::string::npos ? ~0ull : std::stoull(report.substr(at + 7, 16), nullptr, 16);
  };
  EXPECT_EQ(mask("SigIgn ") & ~(3ull << 31), 0u) << report;
  EXPECT_EQ(mask("SigBlk "), 0u) << report;
  EXPECT_EQ(report.substr(report.find(" | fds")), " | fds 0:/dev/null 1:pipe 2:/dev/null");
}

// What a program that this process starts with posix_spawn, as a careless
// thread of the caller would, inherits: the probe's list of descriptors.
std::string inherited_by_a_program_started_here(const fs::path& report) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string path = probe();
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return "(not started)";
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  std::ifstream in(report);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t fds = text.find(" | fds");
  return fds == std::string::npos ? "(" + text + ")" : text.substr(fds);
}

TEST(query, a_thread_that_starts_programs_meanwhile_inherits_none_of_the_calls_descriptors) {
  const fs::path report = folder().path / "inherited";
  const std::string before = inherited_by_a_program_started_here(report);
  std::atomic<bool> done{false};
  std::vector<std::string> leaks;
  std::thread starter([&] {
    for (int i = 0; i < 200; ++i) {
      const std::string seen = inherited_by_a_program_started_here(report);
      if (seen != before) leaks.push_back(seen);
    }
    done = true;
  });
  int calls = 0;
  while (!done) {
    EXPECT_EQ(query(probe()).status, machine_id_read);
    ++calls;
  }
  starter.join();
  EXPECT_GT(calls, 10);
  EXPECT_TRUE(leaks.empty()) << leaks.size() << " programs inherited more than [" << before
                             << "], e.g. [" << leaks.front() << "]";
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
  const query_result r = query(probe(), 512);
  const size_t from = r.out.find(" | cpus");
  const size_t to = r.out.find(" | group");
  return from == std::string::npos ? "(" + r.out + ")" : r.out.substr(from + 7, to - from - 7);
}

std::string listed(const std::vector<int>& cpus) {
  std::string text;
  for (int cpu : cpus) text += " " + std::to_string(cpu);
  return text;
}

void bind_to(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) CPU_SET(cpu, &set);
  ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
}

// The processors the helper of a caller bound to own is to run on, from the
// kernel's own description of this machine: own itself where every
// processor is of one kind (the helper is not bound), else processor 0's
// kind within what the system lets this process use.
std::vector<int> helper_processors_for(const std::vector<int>& own) {
  machine_id_kinds kinds;
  if (machine_id_kinds_from_sysfs("/sys/devices", &kinds) && kinds.count == 1) return own;
  machine_id_cpu_set own_set{}, confined{}, chosen{};
  for (int cpu : own) own_set.bits[cpu / 64] |= uint64_t{1} << (cpu % 64);
  // What the kernel leaves of a binding to every processor: the cpuset.
  const std::vector<int> saved = allowed_processors();
  memset(confined.bits, 0xff, sizeof confined.bits);
  if (sched_setaffinity(0, sizeof confined.bits, reinterpret_cast<cpu_set_t*>(confined.bits)) !=
          0 ||
      sched_getaffinity(0, sizeof confined.bits, reinterpret_cast<cpu_set_t*>(confined.bits)) !=
          0) {
    ADD_FAILURE() << "the cpuset could not be learnt";
  }
  bind_to(saved);
  std::vector<int> cpus;
  if (!machine_id_kinds_choose(&kinds, &confined, &own_set, &chosen)) return own;
  for (int cpu = 0; cpu < 64 * machine_id_cpu_words; ++cpu) {
    if ((chosen.bits[cpu / 64] >> (cpu % 64)) & 1u) cpus.push_back(cpu);
  }
  return cpus;
}

TEST(query, runs_the_helper_on_processor_0s_kind_or_unbound_where_there_is_one_kind) {
  const std::vector<int> before = allowed_processors();
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(probe_processors(), listed(helper_processors_for(before)));
  EXPECT_EQ(allowed_processors(), before) << "the caller's own binding was not given back";
}

TEST(query, a_caller_bound_away_from_processor_0_gets_the_same_binding_for_its_helper) {
  const std::vector<int> before = allowed_processors();
  if (before.size() < 3) GTEST_SKIP() << "needs three processors";
  bind_to({before[1], before[2]});
  EXPECT_EQ(probe_processors(), listed(helper_processors_for({before[1], before[2]})));
  EXPECT_EQ(allowed_processors(), (std::vector<int>{before[1], before[2]}));
  bind_to(before);
}

TEST(query, a_bare_name_is_the_file_beside_the_caller_never_one_in_the_working_directory_or_path) {
  const fs::path beside = fs::path(PROBE).parent_path();
  ASSERT_EQ(fs::canonical(beside), fs::canonical("/proc/self/exe").parent_path());
  const std::string name = fs::path(PROBE).filename().string();
  // Programs planted in the working directory under that name, and under a
  // name with nothing beside the caller; each leaves a mark when it runs.
  const fs::path planted = folder().path / "planted";
  fs::create_directories(planted);
  for (const std::string& file : {name, std::string("only-planted")}) {
    std::ofstream(planted / file) << "#!/bin/sh\n: >\"$0.ran\"\nprintf planted\n";
    fs::permissions(planted / file, fs::perms::owner_all);
  }
  std::ofstream(planted / "relative") << "#!/bin/sh\nprintf relative\n";
  fs::permissions(planted / "relative", fs::perms::owner_all);
  const std::string saved_path = std::getenv("PATH");
  const fs::path saved_dir = fs::current_path();
  fs::current_path(planted);
  std::vector<std::string> seen;
  for (const std::string& path : {std::string("/usr/bin::/bin"), std::string(".:/usr/bin"),
                                  std::string("/usr/bin:"), planted.string()}) {
    setenv("PATH", path.c_str(), 1);
    const query_result found = query(name);
    seen.push_back(path + ": " + std::to_string(found.status) + " " + found.out.substr(0, 6) +
                   ", " + std::to_string(query("only-planted").status));
  }
  setenv("PATH", saved_path.c_str(), 1);
  // A path with a directory is taken as given, a relative one from here.
  const query_result relative = query("./relative");
  fs::current_path(saved_dir);
  for (const std::string& s : seen) {
    EXPECT_EQ(s.substr(s.find(": ") + 2), "0 argc 3, 2") << s;
  }
  EXPECT_EQ(relative.out, "relative");
  EXPECT_FALSE(fs::exists(planted / (name + ".ran")));
  EXPECT_FALSE(fs::exists(planted / "only-planted.ran"));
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
  for (const pid_t pid : pids_in(pid_file)) {
    EXPECT_TRUE(has_ended(pid)) << "process " << pid << " it started still runs";
  }
}

// The helper's end is seen while a process it left behind writes on: what
// the helper wrote is the identifier, not seconds of what followed it.
TEST(query, a_descendant_writing_on_after_the_helpers_end_is_not_waited_for) {
  const fs::path pid_file = folder().path / "descendant-writes-on.pid";
  setenv("PROBE_PID_FILE", pid_file.c_str(), 1);
  const query_result r = query((folder().path / "descendant-writes-on").string(), 4096, 10000);
  unsetenv("PROBE_PID_FILE");
  ASSERT_EQ(r.status, machine_id_read) << machine_id_status_text(r.status);
  ASSERT_EQ(r.out.substr(0, 2), "ID");
  const std::string after = r.out.substr(2);
  EXPECT_EQ(after.find_first_not_of('x'), std::string::npos) << r.out;
  // The descendant writes 1,500 bytes in all; the call took what came
  // before the helper's end was seen.
  EXPECT_LT(after.size(), 1000u) << "read on past the helper's end";
  EXPECT_TRUE(no_children_left());
  for (const pid_t pid : pids_in(pid_file)) {
    EXPECT_TRUE(has_ended(pid)) << "process " << pid << " it started still runs";
  }
}

INSTANTIATE_TEST_SUITE_P(
    query, failure,
    testing::Values(
        failure_case{"missing", "no-such-helper", 64, 10000, machine_id_not_started, ""},
        failure_case{"a_folder", "a folder", 64, 10000, machine_id_not_started, ""},
        failure_case{"hangs", "hang", 64, 300, machine_id_timed_out, ""},
        failure_case{"closes_stdout_and_stays", "close-and-stay", 64, 300, machine_id_timed_out,
                     ""},
        // What the helper wrote before it ended is read at once; what it left
        // running with its stdout ends with the call.
        failure_case{"leaves_a_descendant_holding_stdout", "descendant", 64, 3000, machine_id_read,
                     "ID"},
        failure_case{"floods", "flood", 64, 10000, machine_id_too_long, ""},
        failure_case{"fills_the_room_exactly", "write-15", 16, 10000, machine_id_read,
                     "0123456789abcde"},
        failure_case{"one_byte_more", "write-16", 16, 10000, machine_id_too_long, ""},
        failure_case{"aborts_after_writing", "aborts", 64, 10000, machine_id_failed, ""},
        failure_case{"is_killed_after_writing", "killed", 64, 10000, machine_id_failed, ""},
        failure_case{"exits_3_after_writing", "exit3", 64, 10000, machine_id_failed, ""},
        failure_case{"exits_3_silently", "exits-3-silently", 64, 10000, machine_id_failed, ""},
        failure_case{"writes_a_nul_inside", "nulbyte", 64, 10000, machine_id_failed, ""},
        failure_case{"writes_only_nuls", "only-nuls", 64, 10000, machine_id_failed, ""}),
    [](const testing::TestParamInfo<failure_case>& info) { return std::string(info.param.name); });

std::atomic<int> children_ended{0};
void count_child(int) { ++children_ended; }

// Makes every signal this process sends fail with EPERM, as for a helper
// that has made itself another user's.
bool refuse_to_signal() {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_kill, 1, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_send_signal, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

// A helper that outruns the call and may not be signalled is left running:
// the call still ends, at its deadline, instead of waiting on the helper.
TEST(query, a_helper_that_may_not_be_signalled_does_not_hold_the_call) {
  const fs::path pid_file = folder().path / "unsignalled.pid";
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t caller = fork();
  ASSERT_GE(caller, 0);
  if (caller == 0) {
    close(report[0]);
    setenv("PROBE_PID_FILE", pid_file.c_str(), 1);
    int status = -1;
    if (refuse_to_signal()) status = query((folder().path / "hang").string(), 64, 200).status;
    (void)!write(report[1], &status, sizeof status);
    _exit(0);
  }
  close(report[1]);
  int status = -2;
  const ssize_t got = read(report[0], &status, sizeof status);  // ctest's time limit bounds this
  close(report[0]);
  while (waitpid(caller, nullptr, 0) < 0 && errno == EINTR) {
  }
  for (const pid_t pid : pids_in(pid_file)) syscall(SYS_kill, pid, SIGKILL);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof status));
  if (status == -1) GTEST_SKIP() << "this system will not take a seccomp filter";
  EXPECT_EQ(status, machine_id_timed_out);
}

TEST(query, bad_arguments_start_nothing_and_crash_nothing) {
  // A helper killed at once has no time to write its pid file, but still
  // ends as a child of this process.
  struct sigaction counter = {}, saved = {};
  counter.sa_handler = count_child;
  counter.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &counter, &saved);
  children_ended = 0;
  const fs::path pid_file = folder().path / "bad-arguments.pid";
  setenv("PROBE_PID_FILE", pid_file.c_str(), 1);
  const std::string helper = probe();
  char out[16] = "?";
  EXPECT_EQ(machine_id_query(helper.c_str(), nullptr, 16, 10000), machine_id_bad_argument);
  EXPECT_EQ(machine_id_query_with(helper.c_str(), 1, 2, nullptr, 16, 10000),
            machine_id_bad_argument);
  EXPECT_EQ(machine_id_query(helper.c_str(), out, 0, 10000), machine_id_bad_argument);
  EXPECT_STREQ(out, "?") << "a buffer of no size was written";
  EXPECT_EQ(machine_id_query(nullptr, out, sizeof out, 10000), machine_id_bad_argument);
  EXPECT_STREQ(out, "");
  out[0] = '?';
  EXPECT_EQ(machine_id_query("", out, sizeof out, 10000), machine_id_bad_argument);
  EXPECT_STREQ(out, "");
  const std::string too_long(5000, 'a');
  EXPECT_EQ(machine_id_query(too_long.c_str(), out, sizeof out, 10000), machine_id_bad_argument);
  out[0] = '?';
  EXPECT_EQ(machine_id_query(helper.c_str(), out, sizeof out, 0), machine_id_timed_out);
  EXPECT_STREQ(out, "");
  unsetenv("PROBE_PID_FILE");
  sigaction(SIGCHLD, &saved, nullptr);
  EXPECT_FALSE(fs::exists(pid_file)) << "a helper was started";
  EXPECT_EQ(children_ended, 0) << "a helper was started";
}

// A caller that reaps its own children: a SIGCHLD handler that calls
// waitpid(-1, ...), or SIGCHLD ignored, so that the kernel reaps them.
void reap_every_child(int) {
  const int saved = errno;
  for (pid_t pid; (pid = waitpid(-1, nullptr, WNOHANG)) > 0;) record(child_reaped, pid);
  errno = saved;
}

struct reaping_case {
  const char* helper;
  uint32_t timeout_ms;
  machine_id_status expected;  // by the output alone, which here agrees with the exit status
};

TEST(query, a_caller_that_reaps_its_own_children_gets_no_signal_sent_to_a_reaped_pid) {
  const reaping_case cases[] = {
      {"probe", 10000, machine_id_read},    {"nulbyte", 10000, machine_id_failed},
      {"hang", 300, machine_id_timed_out},  {"flood", 10000, machine_id_too_long},
      {"write-15", 10000, machine_id_read},
  };
  for (const bool ignore : {false, true}) {
    struct sigaction reaper = {}, saved = {};
    reaper.sa_handler = ignore ? SIG_IGN : reap_every_child;
    reaper.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &reaper, &saved);
    for (const reaping_case& t : cases) {
      event_count = 0;
      recording = true;
      const query_result r = query((folder().path / t.helper).string(), 1024, t.timeout_ms);
      recording = false;
      EXPECT_EQ(r.status, t.expected) << t.helper << (ignore ? " (SIG_IGN)" : " (handler)");
      // Every signal the library sent went out before the pid was reaped.
      std::vector<pid_t> reaped;
      const int count = std::min<int>(event_count, static_cast<int>(std::size(events)));
      for (int i = 0; i < count; ++i) {
        const pid_t target = events[i].pid < 0 ? -events[i].pid : events[i].pid;
        if (events[i].kind == child_reaped) {
          reaped.push_back(events[i].pid);
        } else {
          EXPECT_EQ(std::count(reaped.begin(), reaped.end(), target), 0)
              << t.helper << ": kill(" << events[i].pid << ") after " << target << " was reaped";
        }
      }
    }
    sigaction(SIGCHLD, &saved, nullptr);
  }
  EXPECT_TRUE(no_children_left());
}

TEST(query, fresh_challenges_cover_the_whole_band_and_nothing_beyond) {
  std::vector<int32_t> seen;
  for (int i = 0; i < 20000; ++i) {
    int32_t c = 0;
    ASSERT_TRUE(machine_id_fresh_challenge(&c));
    ASSERT_TRUE(machine_id_challenge_agreed(c)) << c;
    seen.push_back(c);
  }
  const auto [low, high] = std::minmax_element(seen.begin(), seen.end());
  // The band is [-2^k, 2^k): the narrowest such that holds every draw.
  int k = 0;
  while (k < 31 && (*low < -(int64_t{1} << k) || *high >= (int64_t{1} << k))) ++k;
  const int64_t half = int64_t{1} << k;
  // Both signs, both parities, and both ends within 1/64 of the band.
  EXPECT_LT(*low, -half + half / 32) << "k " << k;
  EXPECT_GT(*high, half - 1 - half / 32) << "k " << k;
  EXPECT_GT(std::count_if(seen.begin(), seen.end(), [](int32_t c) { return c % 2 != 0; }), 0);
  EXPECT_GT(std::count_if(seen.begin(), seen.end(), [](int32_t c) { return c % 2 == 0; }), 0);
  std::sort(seen.begin(), seen.end());
  EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 1000);
}

// Makes pidfd_open fail with ENOSYS in this process and all it starts.
bool refuse_pidfd_open() {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0 &&
         syscall(SYS_pidfd_open, getpid(), 0) == -1 && errno == ENOSYS;
}

// Makes waitid on a pidfd (P_PIDFD, 3) fail with EINVAL in this process
// and all it starts, as on Linux 5.3, which has pidfd_open but not that.
bool refuse_waitid_on_a_pidfd() {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_waitid, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 3, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  siginfo_t info;
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0 &&
         syscall(SYS_waitid, 3, 0, &info, WEXITED | WNOHANG, nullptr) == -1 && errno == EINVAL;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc == 2 && std::strcmp(argv[1], "--no-pidfd") == 0) {
    if (!refuse_pidfd_open()) {
      std::fprintf(stderr, "this system will not make pidfd_open fail (no seccomp filters)\n");
      return 77;
    }
  } else if (argc == 2 && std::strcmp(argv[1], "--no-pidfd-wait") == 0) {
    if (!refuse_waitid_on_a_pidfd()) {
      std::fprintf(stderr, "this system will not make waitid on a pidfd fail (no seccomp filters)\n");
      return 77;
    }
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [gtest flags] [--no-pidfd | --no-pidfd-wait]\n", argv[0]);
    return 2;
  }
  return RUN_ALL_TESTS();
}
