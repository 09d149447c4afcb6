// SPDX-License-Identifier: MIT
// The library in the caller's own process: the real helpers, a probe
// that reports how it was started, helpers that fail or misbehave in each
// way, and callers whose environment is hostile. With --no-pidfd every test
// runs again with no pidfd at all (pidfd_open and clone's CLONE_PIDFD
// refused), as on a kernel before 5.2; with
// --no-pidfd-wait with waitid refusing a pidfd, as on Linux 5.3.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "machine_id_caller.h"
#include "machine_id_query.h"
extern "C" {
#include "processor_kinds.h"
}
#include "failure_cases.h"
#include "processor_binding.h"
#include "query_support.h"
#include "reference_identifiers.h"
#include "sysfs_kinds.h"
#include "test_keys.h"

extern char** environ;

// A failure case shown by its name (beside the type, where gtest looks).
void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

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

// While a race is staged, each peek the library takes at its helper
// (waitid with WNOHANG | WNOWAIT) ends as in the worst interleaving: a
// helper found ended is reaped just as waitid returns, and one found
// running for the end_at_running_look-th time in the call (0: never) ends
// right after the peek and is reaped then: by the caller's SIGCHLD handler
// in this thread, or by another thread of the caller's, which the peek
// waits for.
enum stage { stage_nothing, stage_this_thread, stage_another_thread };
std::atomic<stage> staging{stage_nothing};
std::atomic<int> end_at_running_look{0};
std::atomic<int> running_looks{0};
std::atomic<int> staged{0};
namespace recycling {
extern std::atomic<pid_t> last_reaped;
extern std::atomic<bool> take_by_own_child;
void reap_and_take_by_own_child(pid_t pid);
}  // namespace recycling

uint64_t monotonic_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
}

}  // namespace

// The library's waitid() calls, passed on, and where a race is staged made
// to lose it.
extern "C" int waitid(idtype_t type, id_t id, siginfo_t* info, int options) {
  if (syscall(SYS_waitid, type, id, info, options, nullptr) != 0) return -1;
  const stage how = staging;
  if (how == stage_nothing || (options & (WNOHANG | WNOWAIT)) != (WNOHANG | WNOWAIT)) return 0;
  pid_t pid = info->si_pid;
  if (pid == 0 && ++running_looks == end_at_running_look) {
    // P_PIDFD (3) holds the helper by descriptor, P_PID by number.
    const long killed = type == P_PID ? syscall(SYS_kill, id, SIGKILL)
                                      : syscall(SYS_pidfd_send_signal, id, SIGKILL, nullptr, 0);
    siginfo_t ended = {};
    while (killed == 0 && syscall(SYS_waitid, type, id, &ended, WEXITED | WNOWAIT, nullptr) != 0 &&
           errno == EINTR) {
    }
    pid = ended.si_pid;
  }
  if (pid == 0) return 0;
  ++staged;
  if (how == stage_this_thread) {
    raise(SIGCHLD);
  } else {
    for (int i = 0; i < 2000 && recycling::last_reaped != pid; ++i) usleep(100);
  }
  return 0;
}

// The library's posix_spawn() calls, passed on (posix_spawnp does the same
// with a path that has a '/'); while reap_when_started is set in a race
// staged with another thread, the helper is reaped by that thread, and its
// number taken, before the library can open a pidfd on it.
std::atomic<bool> reap_when_started{false};
extern "C" int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                           const posix_spawnattr_t* attributes, char* const argv[],
                           char* const environment[]) {
  const int spawned = posix_spawnp(pid, path, actions, attributes, argv, environment);
  if (spawned == 0 && reap_when_started && staging == stage_another_thread) {
    ++staged;
    for (int i = 0; i < 20000 && recycling::last_reaped != *pid; ++i) usleep(100);
  }
  return spawned;
}

// The library's clone() calls (its spawn, Linux), passed on; the same
// staging as for posix_spawn: the helper reaped, and its number taken,
// before the call that started it has so much as returned.
extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* argument, ...) {
  va_list rest;
  va_start(rest, argument);
  pid_t* parent_tid = va_arg(rest, pid_t*);
  void* tls = va_arg(rest, void*);
  pid_t* child_tid = va_arg(rest, pid_t*);
  va_end(rest);
  using clone_call = int (*)(int (*)(void*), void*, int, void*, ...);
  static const auto next = reinterpret_cast<clone_call>(dlsym(RTLD_NEXT, "clone"));
  const int pid = next(fn, stack, flags, argument, parent_tid, tls, child_tid);
  if (pid > 0 && recycling::take_by_own_child) recycling::reap_and_take_by_own_child(pid);
  if (pid > 0 && reap_when_started && staging == stage_another_thread) {
    ++staged;
    for (int i = 0; i < 20000 && recycling::last_reaped != pid; ++i) usleep(100);
  }
  return pid;
}

namespace {

TEST(query, reads_each_helpers_identifier) {
  const auto descriptors = open_descriptors();
  EXPECT_EQ(query(CPU_FINGERPRINT).out, reference_fingerprint());
  const query_result uuid = query(PLATFORM_UUID);
  EXPECT_EQ(uuid.status, reference_platform_uuid().empty() ? machine_id_refused : machine_id_read);
  EXPECT_EQ(uuid.out, reference_platform_uuid());
  EXPECT_EQ(open_descriptors(), descriptors);
  EXPECT_TRUE(no_children_left());
}

// A thread with a small stack (128 KB) makes the call as any other.
TEST(query, a_thread_with_a_small_stack_reads_the_identifier) {
  struct call {
    std::string out;
    int status = -1;
  } made;
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 128 * 1024), 0);
  pthread_t thread;
  const auto body = [](void* argument) -> void* {
    auto* c = static_cast<call*>(argument);
    char out[512];
    c->status = machine_id_query(CPU_FINGERPRINT, out, sizeof out, 10000);
    c->out = out;
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, body, &made), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(made.status, machine_id_read);
  EXPECT_EQ(made.out, reference_fingerprint());
}

// Under AddressSanitizer, freed memory kept from reuse and frames on stacks
// of its own make the heap and those stacks map more as the test goes on.
// (A runtime without the sanitizer never calls this.)
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=0:detect_stack_use_after_return=0";
}

// The process's mappings, as /proc/self/maps has them: each one's range.
// Read into buffers of the caller's, so that looking allocates nothing.
struct mapping_list {
  char text[1 << 16];
  uintptr_t ranges[4096][2];
  size_t count;
};

void read_mappings(mapping_list& maps) {
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  size_t used = 0;
  for (ssize_t n = 1; fd >= 0 && n > 0 && used < sizeof maps.text - 1;
       used += static_cast<size_t>(n))
    n = read(fd, maps.text + used, sizeof maps.text - 1 - used);
  if (fd >= 0) close(fd);
  maps.text[used] = '\0';
  maps.count = 0;
  for (const char* line = maps.text; *line != '\0' && maps.count < std::size(maps.ranges);) {
    char* end = nullptr;
    maps.ranges[maps.count][0] = std::strtoull(line, &end, 16);
    maps.ranges[maps.count][1] = std::strtoull(end + 1, nullptr, 16);
    ++maps.count;
    line = std::strchr(line, '\n');
    line = line != nullptr ? line + 1 : "";
  }
}

// How many of after's mappings lie in no mapping of before: a heap or a
// sanitizer's allocator that maps within what it already held, or grows
// from where it began, maps nothing new.
size_t new_mappings(const mapping_list& before, const mapping_list& after) {
  size_t added = 0;
  for (size_t i = 0; i < after.count; ++i) {
    const uintptr_t low = after.ranges[i][0], high = after.ranges[i][1];
    bool held = false;
    for (size_t j = 0; j < before.count && !held; ++j) {
      held =
          before.ranges[j][0] == low || (before.ranges[j][0] <= low && high <= before.ranges[j][1]);
    }
    added += held ? 0 : 1;
  }
  return added;
}

// What a call maps (the spawn's stack) it unmaps, on every way out.
TEST(query, calls_leave_no_mapping_behind) {
  const std::string paths[] = {(folder().path / "probe").string(),
                               (folder().path / "no-such-helper").string(),
                               (folder().path / "hang").string()};
  for (const std::string& helper : paths) (void)query(helper, 1024, 20);
  static mapping_list before, after;
  read_mappings(before);
  for (int i = 0; i < 10; ++i) {
    for (const std::string& helper : paths) (void)query(helper, 1024, 20);
  }
  read_mappings(after);
  EXPECT_EQ(new_mappings(before, after), 0u) << "before:\n"
                                             << before.text << "after:\n"
                                             << after.text;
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
  // every signal it may ignore ignored (but SIGCHLD, which would give the
  // helper to the kernel to reap), the C library's own two among them,
  // and one blocked: none of it may reach the helper, whose stdout blocks
  // as a program's does.
  const int stray = dup(1);
  ASSERT_GT(stray, 2);
  const int saved_stdin = dup(0);
  const int file = open((folder().path / "stdin").c_str(), O_RDONLY | O_CREAT, 0600);
  ASSERT_GE(file, 0);
  dup2(file, 0);
  close(file);
  struct sigaction ignore = {}, saved_actions[NSIG] = {};
  ignore.sa_handler = SIG_IGN;
  std::vector<int> ignored;
  for (int s = 1; s < NSIG; ++s) {
    if (s != SIGCHLD && sigaction(s, &ignore, &saved_actions[s]) == 0) ignored.push_back(s);
  }
  // The C library's own two, which its sigaction refuses, by the raw call
  // (the kernel's action: the handler first, on every architecture the
  // tests run on but MIPS).
  const uint64_t raw_ignore[4] = {reinterpret_cast<uint64_t>(SIG_IGN)};
  uint64_t raw_saved[2][4] = {};
  for (const int s : {32, 33}) {
    if (syscall(SYS_rt_sigaction, s, raw_ignore, raw_saved[s - 32], 8) == 0) ignored.push_back(s);
  }
  sigset_t blocked, saved_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &blocked, &saved_mask);

  char out[1024];
  const machine_id_status status =
      machine_id_query_with(probe().c_str(), INT32_MIN, INT32_MAX, out, sizeof out, 10000);

  pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
  for (const int s : ignored) {
    if (s < 32 || s > 33) sigaction(s, &saved_actions[s], nullptr);
  }
  for (const int s : {32, 33}) syscall(SYS_rt_sigaction, s, raw_saved[s - 32], nullptr, 8);
  dup2(saved_stdin, 0);
  close(saved_stdin);
  close(stray);
  ASSERT_EQ(status, machine_id_read) << out;
  const std::string report = out;
  EXPECT_EQ(report.substr(0, report.find(" | ")), "argc 3 -2147483648 2147483647");
  EXPECT_NE(report.find(" | group own | SigIgn "), std::string::npos) << report;
  const auto mask = [&](const char* field) {
    const size_t at = report.find(field);
    return at == std::string::npos ? ~0ull : std::stoull(report.substr(at + 7, 16), nullptr, 16);
  };
  EXPECT_EQ(mask("SigIgn "), 0u) << report;
  EXPECT_EQ(mask("SigBlk "), 0u) << report;
  EXPECT_GT(ignored.size(), 60u);
  EXPECT_NE(report.find(" | stdout blocking | fds"), std::string::npos) << report;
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

// What a caller in a child process saw while one thread started programs
// and another made calls, until both had done enough of it at once.
struct overlap {
  int calls, starts, failed_calls, leaks;
  char before[256], leak[256];
};

overlap start_programs_during_calls(bool close_standard, const fs::path& report) {
  overlap o = {};
  int result[2];
  if (pipe2(result, O_CLOEXEC) != 0) return o;
  const pid_t caller = fork();
  if (caller == 0) {
    close(result[0]);
    if (close_standard) {
      for (int fd = 0; fd <= 2; ++fd) close(fd);
    }
    const std::string before = inherited_by_a_program_started_here(report);
    std::snprintf(o.before, sizeof o.before, "%s", before.c_str());
    std::atomic<int> calls{0};
    std::atomic<bool> done{false};
    // Counts, not a time window, make the overlap: a busy machine only
    // makes it last longer (at most 20 s).
    std::thread starter([&] {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while ((o.starts < 200 || calls < 20) && std::chrono::steady_clock::now() < give_up) {
        const std::string seen = inherited_by_a_program_started_here(report);
        ++o.starts;
        if (seen != before && o.leaks++ == 0)
          std::snprintf(o.leak, sizeof o.leak, "%s", seen.c_str());
      }
      done = true;
    });
    while (!done) {
      if (query(probe()).status != machine_id_read) ++o.failed_calls;
      ++calls;
    }
    starter.join();
    o.calls = calls;
    (void)!write(result[1], &o, sizeof o);
    _exit(0);
  }
  close(result[1]);
  if (caller > 0 && read(result[0], &o, sizeof o) != static_cast<ssize_t>(sizeof o)) o = {};
  close(result[0]);
  while (caller > 0 && waitpid(caller, nullptr, 0) < 0 && errno == EINTR) {
  }
  return o;
}

// With 0-2 closed the call's pipe and null device are first made there,
// and must still be moved above them closing on exec.
TEST(query, a_thread_that_starts_programs_meanwhile_inherits_none_of_the_calls_descriptors) {
  for (const bool close_standard : {false, true}) {
    const overlap o = start_programs_during_calls(close_standard, folder().path / "inherited");
    const char* which = close_standard ? "0-2 closed" : "0-2 open";
    EXPECT_GE(o.calls, 20) << which;
    EXPECT_GE(o.starts, 200) << which;
    EXPECT_EQ(o.failed_calls, 0) << which;
    EXPECT_EQ(o.leaks, 0) << which << ": programs inherited more than [" << o.before << "], e.g. ["
                          << o.leak << "]";
  }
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

// The processors the helper of a caller bound to own is to run on, from the
// kernel's own description of this machine: own itself where every
// processor is of one kind (the helper is not bound), else the kind of the
// lowest processor the system lets this process use, within what it lets it.
std::vector<int> helper_processors_for(const std::vector<int>& own) {
  machine_id_kinds kinds;
  if (kinds_known_in("/sys/devices", &kinds) && kinds.count == 1) return own;
  machine_id_cpu_set confined{}, chosen{};
  const std::vector<int> cpuset = confinement();
  if (cpuset.empty()) ADD_FAILURE() << "the cpuset could not be learnt";
  for (int cpu : cpuset) confined.bits[cpu / 64] |= uint64_t{1} << (cpu % 64);
  std::vector<int> cpus;
  if (!machine_id_kinds_choose(&kinds, &confined, &chosen)) return own;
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

// A bare name is put after the caller's folder in a PATH_MAX buffer: one of
// exactly the room left (no byte for the NUL) does not fit.
TEST(query, a_bare_name_fits_only_with_room_for_its_nul_beside_the_caller) {
  const size_t folder_length = fs::canonical("/proc/self/exe").parent_path().string().size() + 1;
  const size_t room = PATH_MAX - folder_length;
  const struct {
    size_t length;
    machine_id_status expected;  // the name that fits names no file
  } cases[] = {{room - 1, machine_id_not_started},
               {room, machine_id_bad_argument},
               {room + 1, machine_id_bad_argument}};
  for (const auto& t : cases) {
    EXPECT_EQ(query(std::string(t.length, 'n'), 16).status, t.expected)
        << t.length << " of " << room;
  }
}

// What machine_id_locate tells fits the caller's buffer with its NUL, or is
// "" and a bad argument.
TEST(query, machine_id_locate_tells_a_path_only_with_room_for_its_nul) {
  const struct {
    size_t capacity;
    machine_id_status expected;
    const char* told;
  } cases[] = {{10, machine_id_read, "/x/helper"}, {9, machine_id_bad_argument, ""}};
  for (const auto& t : cases) {
    char told[16] = "?";
    EXPECT_EQ(machine_id_locate("/x/helper", 0, told, t.capacity), t.expected) << t.capacity;
    EXPECT_STREQ(told, t.told) << t.capacity;
  }
}

// A path into the probe folder of length bytes.
std::string path_of_length(size_t length) {
  const std::string start = (folder().path / "").string();
  return start + std::string(length - start.size(), 'p');
}

std::string helper_of(const failure_case& t) {
  switch (t.path) {
    case path_just_fitting:
      return path_of_length(PATH_MAX - 1);
    case path_not_fitting:
      return path_of_length(PATH_MAX);
    case path_named:
      break;
  }
  return (folder().path / t.helper).string();
}

std::vector<failure_case> posix_failure_cases() {
  std::vector<failure_case> cases;
  for (const failure_case& c : failure_cases) {
    if (c.platforms & on_posix) cases.push_back(c);
  }
  return cases;
}

class failure : public testing::TestWithParam<failure_case> {};

TEST_P(failure, is_reported_as_what_it_is_and_leaves_nothing_behind) {
  const failure_case& t = GetParam();
  const fs::path pid_file = folder().path / (std::string(t.name) + ".pid");
  setenv("PROBE_PID_FILE", pid_file.c_str(), 1);
  const auto descriptors = open_descriptors();
  const query_result r = query(helper_of(t), t.capacity, t.timeout_ms);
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
  const fs::path pid_file = folder().path / "writes-on.pid";
  setenv("PROBE_PID_FILE", pid_file.c_str(), 1);
  const query_result r = query((folder().path / "writes-on").string(), 400000, 10000);
  unsetenv("PROBE_PID_FILE");
  ASSERT_EQ(r.status, machine_id_read) << machine_id_status_text(r.status);
  ASSERT_EQ(r.out.substr(0, 2), "ID");
  const std::string after = r.out.substr(2);
  EXPECT_EQ(after.find_first_not_of('x'), std::string::npos) << r.out;
  // The descendant writes 300,000 bytes in all, one at a time without a
  // pause; the call took what came before the helper's end was seen.
  EXPECT_LT(after.size(), 150000u) << "read on past the helper's end";
  EXPECT_TRUE(no_children_left());
  for (const pid_t pid : pids_in(pid_file)) {
    EXPECT_TRUE(has_ended(pid)) << "process " << pid << " it started still runs";
  }
}

std::atomic<int> children_ended{0};
void count_child(int) { ++children_ended; }

// The library holds SIGCHLD back in the calling thread during a call only:
// on every way out the thread's mask is as it was, and a SIGCHLD that came
// meanwhile reaches the caller's handler then.
TEST(query, the_calling_threads_signal_mask_is_given_back_on_every_way_out) {
  struct sigaction counter = {}, saved_action = {};
  counter.sa_handler = count_child;
  counter.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &counter, &saved_action);
  const struct {
    const char* helper;
    size_t capacity;
    uint32_t timeout_ms;
    machine_id_status expected;
  } cases[] = {
      {"probe", 1024, 10000, machine_id_read},
      {"no-such-helper", 64, 10000, machine_id_not_started},
      {"hang", 64, 50, machine_id_timed_out},
      {"flood", 64, 10000, machine_id_too_long},
      {"exit3", 64, 10000, machine_id_failed},
  };
  for (const bool already_blocked : {false, true}) {
    sigset_t before, after, child_signal;
    sigemptyset(&child_signal);
    sigaddset(&child_signal, SIGCHLD);
    pthread_sigmask(already_blocked ? SIG_BLOCK : SIG_UNBLOCK, &child_signal, &before);
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    for (const auto& t : cases) {
      children_ended = 0;
      EXPECT_EQ(query((folder().path / t.helper).string(), t.capacity, t.timeout_ms).status,
                t.expected)
          << t.helper;
      pthread_sigmask(SIG_SETMASK, nullptr, &after);
      EXPECT_EQ(sigismember(&after, SIGCHLD), sigismember(&before, SIGCHLD)) << t.helper;
      // Exactly one: the end of the call's child, the helper or (one that
      // could not exec it) the child that was to become it.
      EXPECT_EQ(children_ended, already_blocked ? 0 : 1) << t.helper;
    }
    pthread_sigmask(SIG_UNBLOCK, &child_signal, nullptr);
  }
  sigaction(SIGCHLD, &saved_action, nullptr);
}

uint64_t nanoseconds(clockid_t clock) {
  struct timespec t;
  clock_gettime(clock, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// Once the helper's output has ended the call waits for the helper alone:
// it sleeps, and does not poll a pipe that is ready for good.
TEST(query, waiting_for_a_helper_that_closed_its_output_takes_almost_no_processor_time) {
  const fs::path pid_file = folder().path / "no-spin.pid";
  setenv("PROBE_PID_FILE", pid_file.c_str(), 1);
  const uint64_t wall = nanoseconds(CLOCK_MONOTONIC), cpu = nanoseconds(CLOCK_THREAD_CPUTIME_ID);
  const query_result r = query((folder().path / "close-and-stay").string(), 64, 500);
  const uint64_t cpu_used = nanoseconds(CLOCK_THREAD_CPUTIME_ID) - cpu;
  const uint64_t wall_used = nanoseconds(CLOCK_MONOTONIC) - wall;
  unsetenv("PROBE_PID_FILE");
  EXPECT_EQ(r.status, machine_id_timed_out);
  EXPECT_LT(cpu_used, wall_used / 10)
      << cpu_used / 1000 << " us of processor time in " << wall_used / 1000 << " us";
}

volatile sig_atomic_t alarms = 0;
void count_alarm(int) { alarms = alarms + 1; }

// Runs calls with PROBE_PID_FILE set to pid_file while a SIGALRM comes
// every interval_us, counted by a handler installed without SA_RESTART.
template <typename function>
void under_alarms(suseconds_t interval_us, const fs::path& pid_file, function calls) {
  setenv("PROBE_PID_FILE", pid_file.c_str(), 1);
  struct sigaction counter = {}, saved = {};
  counter.sa_handler = count_alarm;
  sigaction(SIGALRM, &counter, &saved);
  alarms = 0;
  const struct itimerval every = {{0, interval_us}, {0, interval_us}}, off = {};
  setitimer(ITIMER_REAL, &every, nullptr);
  calls();
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &saved, nullptr);
  unsetenv("PROBE_PID_FILE");
}

// A signal every 0.5 ms cuts every wait short: the helper's end is still
// looked for, and what it wrote read at once, while what it left behind
// holds stdout silently.
TEST(query, signals_more_frequent_than_the_wait_do_not_keep_the_helpers_end_unseen) {
  const fs::path pid_file = folder().path / "frequent-signals.pid";
  query_result r = {machine_id_failed, ""};
  under_alarms(500, pid_file,
               [&] { r = query((folder().path / "descendant").string(), 64, 3000); });
  EXPECT_EQ(r.status, machine_id_read) << machine_id_status_text(r.status);
  EXPECT_EQ(r.out, "ID");
  EXPECT_GT(alarms, 0);
  EXPECT_TRUE(no_children_left());
  for (const pid_t pid : pids_in(pid_file)) {
    EXPECT_TRUE(has_ended(pid)) << "process " << pid << " it started still runs";
  }
}

// A signal every 20 us, its handler installed without SA_RESTART, cuts
// every wait of many calls short: of calls that time out, the waits for
// the killed helper among them, and of calls whose child could not exec
// its helper, reaped as it exits. Each wait is made again, and no call
// leaves its helper running or unreaped.
TEST(query, a_storm_of_signals_leaves_no_helper_behind) {
  const fs::path pid_file = folder().path / "storm.pid";
  int left = 0, timed_out = 0, not_started = 0;
  constexpr int calls = 40;
  under_alarms(20, pid_file, [&] {
    for (int i = 0; i < calls; ++i) {
      timed_out += query((folder().path / "hang").string(), 64, 5).status == machine_id_timed_out;
      left += !no_children_left();
      not_started += query((folder().path / "no-such-helper").string(), 64, 1000).status ==
                     machine_id_not_started;
      left += !no_children_left();
    }
  });
  EXPECT_EQ(timed_out, calls);
  EXPECT_EQ(not_started, calls);
  EXPECT_EQ(left, 0) << "calls that left a child of the caller's";
  EXPECT_GT(alarms, 0);
  for (const pid_t pid : pids_in(pid_file)) {
    EXPECT_TRUE(has_ended(pid)) << "process " << pid << " it started still runs";
  }
}

INSTANTIATE_TEST_SUITE_P(query, failure, testing::ValuesIn(posix_failure_cases()),
                         [](const testing::TestParamInfo<failure_case>& info) {
                           return std::string(info.param.name);
                         });

// Makes waitid on a pidfd (P_PIDFD, 3) fail with error in this process and
// all it starts: EINVAL as on Linux 5.3, which has pidfd_open but not that,
// ENOSYS or EPERM as a sandbox's filter may.
bool refuse_waitid_on_a_pidfd(int error) {
  siginfo_t info;
  return refuse_system_calls({{SYS_waitid, 3}}, error) &&
         syscall(SYS_waitid, 3, 0, &info, WEXITED | WNOHANG, nullptr) == -1 && errno == error;
}

// Refuses signals through a pidfd with error in this process and all it starts.
bool refuse_signals_through_a_pidfd(int error) {
  return refuse_system_calls({{SYS_pidfd_send_signal, any_argument}}, error);
}

// A call in a child of its own under refuse(error): its status (-1 where the
// system takes no filter), whether it left no child unreaped, and whether
// every process the helper started (its pid file's) has ended.
struct filtered_call {
  int status = -2, reaped = 0, all_ended = 0;
};

filtered_call call_refusing(bool (*refuse)(int), int error, const char* helper,
                            uint32_t timeout_ms) {
  const fs::path pid_file =
      folder().path / (std::string(helper) + "-refused-" + std::to_string(error) + ".pid");
  filtered_call result;
  int report[2];
  if (pipe(report) != 0) return result;
  const pid_t caller = fork();
  if (caller < 0) return result;
  if (caller == 0) {
    close(report[0]);
    filtered_call got;
    got.status = -1;
    if (refuse(error)) {
      setenv("PROBE_PID_FILE", pid_file.c_str(), 1);
      got.status = query((folder().path / helper).string(), 64, timeout_ms).status;
      got.reaped = no_children_left();
      got.all_ended = 1;
      for (const pid_t pid : pids_in(pid_file)) got.all_ended &= has_ended(pid);
    }
    (void)!write(report[1], &got, sizeof got);
    _exit(0);
  }
  close(report[1]);
  if (read(report[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) {
    result = filtered_call{};
  }
  close(report[0]);
  while (waitpid(caller, nullptr, 0) < 0 && errno == EINTR) {
  }
  for (const pid_t pid : pids_in(pid_file)) syscall(SYS_kill, pid, SIGKILL);
  return result;
}

// However waitid on the pidfd is refused, the helper is still waited for by
// its process ID: it is reaped, and what it left holding stdout is ended.
TEST(query, a_refused_wait_on_the_pidfd_is_not_taken_for_a_helper_reaped_elsewhere) {
  for (const int error : {EINVAL, ENOSYS, EPERM}) {
    const filtered_call got = call_refusing(refuse_waitid_on_a_pidfd, error, "descendant", 3000);
    ASSERT_NE(got.status, -2) << "the call's child did not report";
    if (got.status == -1) GTEST_SKIP() << "this system will not take a seccomp filter";
    EXPECT_EQ(got.status, machine_id_read) << strerror(error);
    EXPECT_TRUE(got.reaped) << strerror(error) << ": the helper was not reaped";
    EXPECT_TRUE(got.all_ended) << strerror(error) << ": what it started still runs";
  }
}

// However a filter refuses signals through the pidfd (ENOSYS, EINVAL, or
// EPERM for every process alike), the helper that outruns the call is still
// ended and reaped, held by its number as where there is no pidfd.
TEST(query, a_pidfd_that_cannot_signal_is_not_relied_on) {
  for (const int error : {ENOSYS, EINVAL, EPERM}) {
    const filtered_call got = call_refusing(refuse_signals_through_a_pidfd, error, "hang", 200);
    ASSERT_NE(got.status, -2) << "the call's child did not report";
    if (got.status == -1) GTEST_SKIP() << "this system will not take a seccomp filter";
    EXPECT_EQ(got.status, machine_id_timed_out) << strerror(error);
    EXPECT_TRUE(got.reaped) << strerror(error) << ": the helper was not reaped";
    EXPECT_TRUE(got.all_ended) << strerror(error) << ": the helper still runs";
  }
}

// Makes SIGKILL through a pidfd to one process alone (no flags) fail with
// error in this process and all it starts: what the kernel says of a helper
// someone else reaped between the library's peek at it and its signal.
// Signals to a pidfd's process group still go out.
bool refuse_killing_the_helper_alone(int error) {
  const uint32_t refuse = SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA);
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_send_signal, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[1])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SIGKILL, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[3])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, refuse),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

// A helper found reaped by someone else when it is to be killed (ESRCH
// from its pidfd) still has its group ended through the pidfd, which names
// the group after the helper is gone (Linux 6.9): what it started does not
// outlive the call.
TEST(query, a_helper_reaped_elsewhere_at_its_kill_still_has_its_group_ended) {
  // A kernel before 6.9 refuses the group flag as unknown (EINVAL); a later
  // one looks for the group this process does not lead (ESRCH).
  const int own = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
  if (own >= 0) {
    const bool known =
        syscall(SYS_pidfd_send_signal, own, 0, nullptr, 4 /* process group */) == 0 ||
        errno != EINVAL;
    close(own);
    if (!known) GTEST_SKIP() << "this kernel cannot signal a group through a pidfd (before 6.9)";
  }
  const filtered_call got = call_refusing(refuse_killing_the_helper_alone, ESRCH, "stuck", 300);
  ASSERT_NE(got.status, -2) << "the call's child did not report";
  if (got.status == -1) GTEST_SKIP() << "this system will not take a seccomp filter";
  EXPECT_EQ(got.status, machine_id_timed_out);
  EXPECT_TRUE(got.all_ended) << "what the helper started still runs";
}

// Makes every signal this process sends fail with error (EPERM, as for a
// helper that has made itself another user's).
bool refuse_to_signal(int error) {
  return refuse_system_calls({{SYS_kill, any_argument}, {SYS_pidfd_send_signal, any_argument}},
                             error);
}

// A helper that outruns the call and may not be signalled is left running:
// the call still ends, at its deadline, instead of waiting on the helper.
TEST(query, a_helper_that_may_not_be_signalled_does_not_hold_the_call) {
  const filtered_call got = call_refusing(refuse_to_signal, EPERM, "hang", 200);
  ASSERT_NE(got.status, -2) << "the call's child did not report";
  if (got.status == -1) GTEST_SKIP() << "this system will not take a seccomp filter";
  EXPECT_EQ(got.status, machine_id_timed_out);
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
  // No key, or one the library refuses: told after a bad argument, before a
  // timeout of 0.
  for (const test_key& t : test_keys) {
    if (t.configure_takes) continue;
    for (const machine_id_key* key : {&t.key, static_cast<const machine_id_key*>(nullptr)}) {
      out[0] = '?';
      EXPECT_EQ(machine_id_query_keyed(key, helper.c_str(), out, sizeof out, 10000),
                machine_id_bad_key)
          << test_key_row(t);
      EXPECT_STREQ(out, "");
      EXPECT_EQ(machine_id_query_beside_module_keyed(key, helper.c_str(), out, sizeof out, 0),
                machine_id_bad_key)
          << test_key_row(t);
      EXPECT_EQ(machine_id_query_keyed(key, "", out, sizeof out, 10000), machine_id_bad_argument);
    }
  }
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

bool pidfd_refused = false;       // --no-pidfd
bool pidfd_wait_refused = false;  // --no-pidfd-wait

// A process that takes the number of every child the caller reaps and
// leads a process group of that number, as a shell's next job would. The
// numbers are taken by a process of the test's own, so the processes that
// take them are not the caller's children.
namespace recycling {

int last_pid = -1;             // /proc/sys/kernel/ns_last_pid of this PID namespace
int request = -1, reply = -1;  // to and from the taker
pid_t taker = 0;
std::atomic<int> took_the_number{0};
std::atomic<pid_t> last_reaped{0};
std::atomic<bool> on{false};

// The taker: for each number asked, a process of that number, leading its
// own group, that waits to be ended; at the end, how many of them some
// other signal than the test's SIGTERM ended.
[[noreturn]] void take_numbers() {
  std::vector<pid_t> taken;
  for (pid_t pid; read(request, &pid, sizeof pid) == static_cast<ssize_t>(sizeof pid);) {
    const std::string text = std::to_string(pid - 1);
    pid_t r = -1;
    if (pwrite(last_pid, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) {
      r = fork();
      if (r == 0) {
        setpgid(0, 0);
        for (;;) pause();
      }
    }
    if (r > 0) taken.push_back(r);
    (void)!write(reply, &r, sizeof r);
  }
  int signalled = 0;
  for (const pid_t pid : taken) {
    int status = 0;
    syscall(SYS_kill, pid, SIGTERM);
    if (waitpid(pid, &status, 0) != pid || !WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM)
      ++signalled;
  }
  (void)!write(reply, &signalled, sizeof signalled);
  _exit(0);
}

// Has the taker take pid's number at once (async-signal-safe).
void hand_on(pid_t pid) {
  pid_t taken = -1;
  if (write(request, &pid, sizeof pid) == static_cast<ssize_t>(sizeof pid) &&
      read(reply, &taken, sizeof taken) == static_cast<ssize_t>(sizeof taken) && taken == pid) {
    ++took_the_number;
  }
  last_reaped = pid;
}

// The caller's SIGCHLD handler: reaps every child and hands its number on.
void reap_and_recycle(int) {
  const int saved = errno;
  for (pid_t pid; (pid = waitpid(-1, nullptr, WNOHANG)) > 0;) {
    if (pid != taker && on) hand_on(pid);
  }
  errno = saved;
}

struct outcome {
  int calls, staged, took_the_number, signalled, setup;  // setup: 0, or why it could not run
};

// Runs as process 1 of its own PID namespace: many calls whose helper is
// reaped, by a SIGCHLD handler or by another thread, at the worst moments,
// and its number taken at once.
outcome race(bool from_another_thread) {
  outcome o = {};
  int to_taker[2], from_taker[2];
  last_pid = open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
  if (last_pid < 0 || pipe2(to_taker, O_CLOEXEC) != 0 || pipe2(from_taker, O_CLOEXEC) != 0) {
    o.setup = 1;
    return o;
  }
  taker = fork();
  if (taker == 0) {
    request = to_taker[0];
    reply = from_taker[1];
    close(to_taker[1]);
    close(from_taker[0]);
    take_numbers();
  }
  request = to_taker[1];
  reply = from_taker[0];
  close(to_taker[0]);
  close(from_taker[1]);
  // The taker takes a reaped number: checked once with a child of the test's.
  const pid_t first = fork();
  if (first == 0) _exit(0);
  if (first > 0 && waitpid(first, nullptr, 0) == first) hand_on(first);
  if (taker < 0 || took_the_number != 1) o.setup = 2;

  std::atomic<bool> stop{false};
  std::thread reaper;
  if (from_another_thread) {
    reaper = std::thread([&] {
      while (!stop) {
        const pid_t pid = waitpid(-1, nullptr, WNOHANG);
        if (pid > 0 && pid != taker) hand_on(pid);
        if (pid <= 0) usleep(50);
      }
    });
  } else {
    struct sigaction reaper_action = {};
    reaper_action.sa_handler = reap_and_recycle;
    reaper_action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &reaper_action, nullptr);
  }
  // Which running peek ends the helper: the last before it is signalled,
  // with a pidfd (held from the spawn) the first, without one the second
  // (the first comes as the output is first read).
  const int last_look = pidfd_refused ? 2 : 1;
  const struct {
    const char* helper;
    size_t capacity;
    uint32_t timeout_ms;
    int end_at_running_look;
    bool reap_when_started;
  } cases[] = {
      {"probe", 1024, 10000, 0, false},        // found ended: the group kill
      {"flood", 64, 10000, last_look, false},  // too long: ends as it is about to be signalled
      {"hang", 1024, 20, pidfd_refused ? 0 : last_look, false},  // outruns the call: the same
      {"silent", 64, 300, 0, true},  // ends at once: reaped before its spawn has returned
  };
  // Without a pidfd a thread that reaps can still take the helper between
  // a peek and a signal (machine_id_query.h); not so a helper it reaped
  // before the library's first peek, which finds it gone.
  const bool only_reaped_at_once = from_another_thread && pidfd_refused;
  on = true;
  staging = from_another_thread ? stage_another_thread : stage_this_thread;
  // A count of calls, bounded in time only against a machine far too busy.
  const uint64_t give_up = monotonic_ms() + 10000;
  for (int i = 0; o.setup == 0 && i < 60 && monotonic_ms() < give_up; ++i) {
    const auto& t = only_reaped_at_once ? cases[std::size(cases) - 1] : cases[i % std::size(cases)];
    end_at_running_look = t.end_at_running_look;
    running_looks = 0;
    reap_when_started = t.reap_when_started;
    (void)query((folder().path / t.helper).string(), t.capacity, t.timeout_ms);
    ++o.calls;
  }
  staging = stage_nothing;
  reap_when_started = false;
  on = false;
  stop = true;
  if (reaper.joinable()) reaper.join();
  signal(SIGCHLD, SIG_DFL);
  close(request);
  if (read(reply, &o.signalled, sizeof o.signalled) != static_cast<ssize_t>(sizeof o.signalled))
    o.setup = 2;
  o.staged = staged;
  o.took_the_number = took_the_number - 1;
  return o;
}

// While take_by_own_child is set, each helper is reaped as its spawn
// returns, by the caller, whose own child takes its number at once and
// has exited with status 42 before the library peeks: that status is the
// caller's to collect.
std::atomic<bool> take_by_own_child{false};
pid_t own_takers[64];
std::atomic<int> own_taken{0}, own_other{0};

void reap_and_take_by_own_child(pid_t pid) {
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  const std::string text = std::to_string(pid - 1);
  if (pwrite(last_pid, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return;
  const pid_t child = fork();
  if (child == 0) _exit(42);
  if (child == pid && own_taken < static_cast<int>(std::size(own_takers))) {
    // Ended, unreaped, before the library peeks again.
    siginfo_t ended;
    while (syscall(SYS_waitid, P_PID, child, &ended, WEXITED | WNOWAIT, nullptr) != 0 &&
           errno == EINTR) {
    }
    own_takers[own_taken++] = child;
  } else if (child > 0) {
    ++own_other;
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

struct own_child_outcome {
  int calls, taken, statuses_lost, setup;  // setup: 0, or why it could not run
};

// Runs as process 1 of its own PID namespace: calls whose helper the
// caller reaps at once, its number taken by the caller's own child.
own_child_outcome own_child_race() {
  own_child_outcome o = {};
  last_pid = open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
  if (last_pid < 0) {
    o.setup = 1;
    return o;
  }
  take_by_own_child = true;
  for (; o.calls < 20; ++o.calls) (void)query((folder().path / "silent").string(), 64, 300);
  take_by_own_child = false;
  o.taken = own_taken;
  for (int i = 0; i < own_taken; ++i) {
    int status = 0;
    if (waitpid(own_takers[i], &status, 0) != own_takers[i] || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 42)
      ++o.statuses_lost;
  }
  return o;
}

}  // namespace recycling

// Why a race's set-up failed, by its setup number.
const char* why_not(int setup) {
  const char* why[] = {"",
                       "ns_last_pid cannot be written in a PID namespace of its own",
                       "a reaped number could not be handed on",
                       "no user namespace",
                       "no PID namespace",
                       "no process in the PID namespace"};
  return setup >= 0 && setup < static_cast<int>(std::size(why)) ? why[setup] : "unknown";
}

// Runs body as process 1 of a PID namespace of its own (inside a user
// namespace when not root), whose numbers only the test hands out, and
// puts what it returned in result (setup 3 to 5 where the namespace could
// not be made); whether a result came back.
template <typename result_type, typename function>
bool in_a_pid_namespace_of_its_own(function body, result_type* result) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t outer = fork();
  if (outer < 0) return false;
  if (outer == 0) {
    result_type o = {};
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid != 0 && (unshare(CLONE_NEWUSER) != 0 || !write_file("/proc/self/setgroups", "deny") ||
                     !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                     !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))) {
      o.setup = 3;
    } else if (unshare(CLONE_NEWPID) != 0) {
      o.setup = 4;
    } else {
      const pid_t inner = fork();
      if (inner == 0) {
        o = body();
        (void)!write(report[1], &o, sizeof o);
        _exit(0);
      }
      if (inner < 0) o.setup = 5;
      while (inner > 0 && waitpid(inner, nullptr, 0) < 0 && errno == EINTR) {
      }
      if (inner > 0) _exit(0);
    }
    (void)!write(report[1], &o, sizeof o);
    _exit(0);
  }
  close(report[1]);
  const ssize_t got = read(report[0], result, sizeof *result);
  close(report[0]);
  while (waitpid(outer, nullptr, 0) < 0 && errno == EINTR) {
  }
  return got == static_cast<ssize_t>(sizeof *result);
}

// The race between the library and a caller that reaps its own children,
// made to happen on every call: the helper is reaped as a peek at it
// returns, or right after a peek found it running, and a process takes its
// number and group at once. None of those processes may receive a signal.
// A SIGCHLD handler in the calling thread is held back by the library; a
// thread that reaps is held off only by a pidfd (Linux 6.9 for the group):
// without one, only from a helper it reaped before the library's first peek.
TEST(query, a_caller_that_reaps_its_own_children_never_signals_a_process_that_took_the_number) {
  folder();
  for (const bool from_another_thread : {false, true}) {
    const char* which = from_another_thread ? "reaped by another thread" : "reaped by a handler";
    recycling::outcome o = {-1, 0, 0, 0, 0};
    const bool got = in_a_pid_namespace_of_its_own(
        [from_another_thread] { return recycling::race(from_another_thread); }, &o);
    ASSERT_TRUE(got) << which;
    if (o.setup != 0) GTEST_SKIP() << "this system refuses the race's set-up: " << why_not(o.setup);
    EXPECT_GE(o.calls, 30) << which;
    // Each call's helper was reaped by the caller at the worst moment (a
    // thread also reaps some sooner, or loses some to the library), and
    // the number taken.
    if (from_another_thread) {
      EXPECT_GT(o.took_the_number, o.calls / 4) << which << ": few numbers were taken";
    } else {
      EXPECT_GE(o.staged, o.calls) << which << ": the race was not staged on every call";
    }
    EXPECT_EQ(o.signalled, 0) << which << ": " << o.signalled
                              << " processes that took a reaped number were signalled in "
                              << o.calls << " calls (" << o.took_the_number << " numbers taken)";
  }
}

// A helper the caller reaps itself before the library peeks, its number
// taken at once by a child the caller forks: the library, which holds the
// helper by its pidfd, finds it gone and waits for nothing by its number,
// so the caller's own child is the caller's to reap, with its status.
TEST(query, a_helper_reaped_by_the_caller_whose_number_its_own_child_took_leaves_that_child_alone) {
  if (pidfd_refused || pidfd_wait_refused)
    GTEST_SKIP() << "without a pidfd to wait on, the number is all the library holds";
  folder();
  recycling::own_child_outcome o = {-1, 0, 0, 0};
  ASSERT_TRUE(in_a_pid_namespace_of_its_own(recycling::own_child_race, &o));
  if (o.setup != 0) GTEST_SKIP() << "this system refuses the race's set-up: " << why_not(o.setup);
  EXPECT_EQ(o.calls, 20);
  EXPECT_GT(o.taken, o.calls / 2) << "few numbers were taken";
  EXPECT_EQ(o.statuses_lost, 0) << "the library reaped children of the caller's own";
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
  // The key's band [-2^k, 2^k), as the build computed it: every draw inside,
  // both signs, both parities, and both ends within 1/64 of the band.
  constexpr int k = MACHINE_ID_BAND_BITS;
  constexpr int64_t half = int64_t{1} << k;
  EXPECT_GE(*low, -half) << "k " << k;
  EXPECT_LT(*high, half) << "k " << k;
  EXPECT_LT(*low, -half + half / 32) << "k " << k;
  EXPECT_GT(*high, half - 1 - half / 32) << "k " << k;
  EXPECT_GT(std::count_if(seen.begin(), seen.end(), [](int32_t c) { return c % 2 != 0; }), 0);
  EXPECT_GT(std::count_if(seen.begin(), seen.end(), [](int32_t c) { return c % 2 == 0; }), 0);
  std::sort(seen.begin(), seen.end());
  EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 1000);
}

// Every key the library takes: the helper is sent a challenge of that key's
// band and the response under it; the real helpers, built with the tree's
// key, refuse every other key, and read with the tree's key given at run
// time what the compiled-key call reads.
TEST(query, each_key_sends_a_challenge_of_its_band_and_only_the_helpers_key_is_answered) {
  const std::string helper = probe();
  const machine_id_key tree = machine_id_compiled_key();
  for (const test_key& t : test_keys) {
    if (!t.configure_takes) continue;
    const int64_t half = int64_t{1} << t.configure_band;
    for (int i = 0; i < 8; ++i) {
      char out[4096];
      ASSERT_EQ(machine_id_query_keyed(&t.key, helper.c_str(), out, sizeof out, 10000),
                machine_id_read);
      long long challenge = 0, response = 0;
      ASSERT_EQ(std::sscanf(out, "argc 3 %lld %lld", &challenge, &response), 2) << out;
      EXPECT_GE(challenge, -half) << test_key_row(t);
      EXPECT_LT(challenge, half) << test_key_row(t);
      EXPECT_EQ(response,
                machine_id_formula_exact(static_cast<int32_t>(challenge), t.key.first_mask,
                                         t.key.multiplier, t.key.second_mask, t.key.addend))
          << test_key_row(t);
    }
    if (std::memcmp(&t.key, &tree, sizeof tree) == 0) continue;  // a tree of a fixed key
    for (const char* real : {CPU_FINGERPRINT, PLATFORM_UUID}) {
      char out[64] = "?";
      EXPECT_EQ(machine_id_query_keyed(&t.key, real, out, sizeof out, 10000), machine_id_refused)
          << test_key_row(t) << " " << real;
      EXPECT_STREQ(out, "");
    }
  }
  char out[4096];
  EXPECT_EQ(machine_id_query_keyed(&tree, CPU_FINGERPRINT, out, sizeof out, 10000),
            machine_id_read);
  EXPECT_EQ(out, reference_fingerprint());
}

// Makes pidfd_open, and clone asked for a pidfd (CLONE_PIDFD), fail with
// ENOSYS in this process and all it starts: no pidfd at all, as before
// Linux 5.2.
bool refuse_pidfd_open() {
  return refuse_system_calls({{SYS_pidfd_open, any_argument}, {SYS_clone, CLONE_PIDFD, true}},
                             ENOSYS) &&
         syscall(SYS_pidfd_open, getpid(), 0) == -1 && errno == ENOSYS &&
         syscall(SYS_clone, CLONE_PIDFD, nullptr, nullptr, nullptr, 0) == -1 && errno == ENOSYS;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc == 2 && std::strcmp(argv[1], "--no-pidfd") == 0) {
    pidfd_refused = true;
    if (!refuse_pidfd_open()) {
      std::fprintf(stderr, "this system will not refuse pidfds (no seccomp filters)\n");
      return 77;
    }
  } else if (argc == 2 && std::strcmp(argv[1], "--no-pidfd-wait") == 0) {
    pidfd_wait_refused = true;
    if (!refuse_waitid_on_a_pidfd(EINVAL)) {
      std::fprintf(stderr,
                   "this system will not make waitid on a pidfd fail (no seccomp filters)\n");
      return 77;
    }
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [gtest flags] [--no-pidfd | --no-pidfd-wait]\n", argv[0]);
    return 2;
  }
  return RUN_ALL_TESTS();
}
