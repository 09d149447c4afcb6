// SPDX-License-Identifier: MIT
// The library inside hosts that do what long-running, multi-threaded
// programs do: cancel threads, give them small stacks, install careless
// signal handlers, run in sandboxes without close_range. One row per host;
// each is staged in a process of its own (a crash, a filter, a lowered
// limit or a thread stays there), makes its calls with the probe, and
// says what went wrong ("" for nothing).

#include <alloca.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "machine_id_caller.h"
#include "machine_id_query.h"
#include "query_support.h"

namespace fs = std::filesystem;

namespace {

// A call with the probe's own pair; its status and what the probe wrote.
query_result call(const char* helper, uint32_t timeout_ms, size_t capacity = 1024) {
  std::string out(capacity, '?');
  const machine_id_status status =
      machine_id_query_with((folder().path / helper).c_str(), 7, machine_id_response(7), out.data(),
                            capacity, timeout_ms);
  return {status, std::string(out.c_str())};
}

// What a call left behind: a child of this process, or a process the
// helper started (the pid file's) still running.
std::string left_behind(const fs::path& pid_file) {
  if (!no_children_left()) return "a child of the caller's is left; ";
  for (const pid_t pid : pids_in(pid_file)) {
    if (!has_ended(pid)) return "process " + std::to_string(pid) + " it started still runs; ";
  }
  return "";
}

std::string status_text(machine_id_status status) { return machine_id_status_text(status); }

// A thread that calls with a cancel on it: pending before the call, or sent
// once its helper runs (the pid file names it). The call must finish as if
// nothing had been asked (the cancel acting at the thread's next
// cancellation point after it), in this process, and leave nothing behind.
struct cancelled_call {
  const char* helper;
  uint32_t timeout_ms;
  bool cancel_first;
  std::atomic<int> returned{0};
  machine_id_status status = machine_id_failed;
};

// The call of a cancelled thread, in a frame of its own: the frame the
// cancel unwinds holds no object of its own (AddressSanitizer would
// otherwise find its marks there when the thread ends).
__attribute__((noinline)) void make_the_call(cancelled_call* made) {
  made->status = call(made->helper, made->timeout_ms).status;
}

std::string cancel_a_calling_thread(const char* helper, uint32_t timeout_ms, bool cancel_first,
                                    machine_id_status expected) {
  const fs::path pid_file = folder().path / "cancelled.pid";
  setenv("PROBE_PID_FILE", pid_file.c_str(), 1);
  cancelled_call c{helper, timeout_ms, cancel_first};
  const pid_t host = getpid();
  pthread_t thread;
  const auto body = [](void* argument) -> void* {
    auto* made = static_cast<cancelled_call*>(argument);
    if (made->cancel_first) pthread_cancel(pthread_self());
    make_the_call(made);
    made->returned = 1;
    pthread_testcancel();
    return nullptr;
  };
  if (pthread_create(&thread, nullptr, body, &c) != 0) return "SKIP: no thread";
  if (!cancel_first) {
    while (pids_in(pid_file).empty() && c.returned == 0) usleep(1000);
    pthread_cancel(thread);
  }
  void* result = nullptr;
  pthread_join(thread, &result);
  unsetenv("PROBE_PID_FILE");
  std::string wrong;
  if (getpid() != host) return "the caller's code ran in the helper's child";
  if (c.returned == 0) wrong += "the cancel acted inside the call; ";
  if (c.returned != 0 && c.status != expected) wrong += "status " + status_text(c.status) + "; ";
  if (result != PTHREAD_CANCELED) wrong += "the cancel was lost; ";
  return wrong + left_behind(pid_file);
}

std::string cancel_pending_before_the_call() {
  return cancel_a_calling_thread("probe", 10000, true, machine_id_read);
}

std::string cancel_during_the_wait() {
  return cancel_a_calling_thread("hang", 300, false, machine_id_timed_out);
}

// A thread on a 64 KB stack of the test's own, above a guard page and a
// sentinel region below it, calls with all but the call's stated need
// (machine_id_query.h: 40 KB) already used: it reads, and nothing below
// the stack is written.
constexpr size_t thread_stack = 64 * 1024, call_stack_need = 40 * 1024, sentinel_size = 64 * 1024;
constexpr unsigned char sentinel_byte = 0x5a;

struct deep_call {
  char* lowest;  // the stack's lowest byte
  machine_id_status status = machine_id_failed;
  bool room_left = true;  // the thread's start left the call its need
};

__attribute__((noinline)) void call_from(deep_call* c, volatile char* used) {
  used[0] = 1;
  c->status = call("probe", 10000).status;
}

std::string a_64_kb_thread_with_most_of_its_stack_used() {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t size = sentinel_size + page + thread_stack;
  auto* mapping = static_cast<char*>(
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (mapping == MAP_FAILED) return "SKIP: no memory for the thread's stack";
  std::memset(mapping, sentinel_byte, sentinel_size);
  if (mprotect(mapping + sentinel_size, page, PROT_NONE) != 0) return "SKIP: no guard page";
  deep_call c{mapping + sentinel_size + page};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, c.lowest, thread_stack);
  const auto body = [](void* argument) -> void* {
    auto* made = static_cast<deep_call*>(argument);
    // The frame's own address: a local's may lie on a sanitizer's fake
    // stack, away from the thread's.
    const auto* here = static_cast<const char*>(__builtin_frame_address(0));
    const size_t room = static_cast<size_t>(here - made->lowest);
    made->room_left = room > call_stack_need;
    if (made->room_left) call_from(made, static_cast<char*>(alloca(room - call_stack_need)));
    return nullptr;
  };
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, body, &c);
  pthread_attr_destroy(&attributes);
  if (created != 0) return "SKIP: no thread";
  pthread_join(thread, nullptr);
  if (!c.room_left) return "SKIP: the thread's start took more than 24 KB of its stack";
  std::string wrong;
  if (c.status != machine_id_read) wrong += "status " + status_text(c.status) + "; ";
  size_t written = 0;
  for (size_t i = 0; i < sentinel_size; ++i)
    written += mapping[i] != static_cast<char>(sentinel_byte);
  if (written != 0) wrong += std::to_string(written) + " bytes below the guard page written; ";
  munmap(mapping, size);
  return wrong;
}

// A SIGALRM every 100 us whose handler writes errno, as a careless one
// does, and a thread changing its user IDs (which signals every thread)
// the while: every call reads, none ends before its helper.
std::atomic<bool> changing{true};
void write_errno(int) { errno = EBADF; }

std::string a_handler_that_writes_errno_beside_a_setresuid_loop() {
  struct sigaction careless = {};
  careless.sa_handler = write_errno;
  sigaction(SIGALRM, &careless, nullptr);
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm, nullptr);  // the thread below takes none
  pthread_t changer;
  const auto body = [](void*) -> void* {
    while (changing)
      (void)setresuid(static_cast<uid_t>(-1), static_cast<uid_t>(-1), static_cast<uid_t>(-1));
    return nullptr;
  };
  if (pthread_create(&changer, nullptr, body, nullptr) != 0) return "SKIP: no thread";
  pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
  const struct itimerval every = {{0, 100}, {0, 100}}, off = {};
  setitimer(ITIMER_REAL, &every, nullptr);
  int failed = 0, calls = 0;
  std::string first;
  for (; calls < 2000; ++calls) {
    const machine_id_status status = call("probe", 5000).status;
    if (status != machine_id_read && failed++ == 0) first = status_text(status);
  }
  setitimer(ITIMER_REAL, &off, nullptr);
  changing = false;
  pthread_join(changer, nullptr);
  if (failed == 0) return left_behind({});
  return std::to_string(failed) + " of " + std::to_string(calls) + " calls failed (" + first +
         "); " + left_behind({});
}

// A caller that looks at errno after a call finds it as it was: after one
// that read, and after a bare name's lookup that found no file beside the
// caller (whose look at the file failed), in a query or machine_id_locate.
std::string a_caller_that_reads_errno_after_the_call() {
  errno = EOWNERDEAD;
  const query_result r = call("probe", 10000);
  const int after = errno;
  std::string wrong;
  if (r.status != machine_id_read) wrong += "status " + status_text(r.status) + "; ";
  if (after != EOWNERDEAD) wrong += std::string("errno became ") + std::strerror(after) + "; ";
  char out[16];
  const machine_id_status missing =
      machine_id_query_with("no-such-helper", 7, machine_id_response(7), out, sizeof out, 10000);
  const int after_lookup = errno;
  if (missing != machine_id_not_started)
    wrong += "bare name: status " + status_text(missing) + "; ";
  if (after_lookup != EOWNERDEAD)
    wrong += std::string("bare name: errno became ") + std::strerror(after_lookup) + "; ";
  char path[4096];
  const machine_id_status located = machine_id_locate("no-such-helper", 0, path, sizeof path);
  const int after_locate = errno;
  if (located != machine_id_not_started) wrong += "locate: status " + status_text(located) + "; ";
  if (after_locate != EOWNERDEAD)
    wrong += std::string("locate: errno became ") + std::strerror(after_locate) + "; ";
  return wrong;
}

// The probe's descriptors, from its report.
std::string descriptors_of(const query_result& r) {
  const size_t at = r.out.find(" | fds");
  return at == std::string::npos ? "(" + status_text(r.status) + ": " + r.out + ")"
                                 : r.out.substr(at);
}

const std::string standard_only = " | fds 0:/dev/null 1:pipe 2:/dev/null";

// Without close_range (as before Linux 5.9, or in a sandbox that refuses
// it), a descriptor the caller left open above its lowered soft limit
// still does not reach the helper.
std::string a_high_descriptor_above_a_lowered_limit_without_close_range() {
  if (dup2(1, 900) != 900) return "SKIP: no descriptor 900";
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return "SKIP: no descriptor limit";
  limit.rlim_cur = 256;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return "SKIP: the limit cannot be lowered";
  if (!refuse_system_calls({{SYS_close_range, any_argument}}, ENOSYS))
    return "SKIP: this system will not take a seccomp filter";
  const std::string seen = descriptors_of(call("probe", 10000));
  return seen == standard_only ? "" : "the helper had" + seen;
}

// Without close_range and with a high soft limit, only what is open is
// closed: closing a number that is not open ends the process (the filter),
// as closing a million numbers one by one would end the call's deadline.
std::string a_high_limit_without_close_range() {
  constexpr uint32_t first_never_open = 1024;
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < 2 * first_never_open)
    return "SKIP: the descriptor limit cannot be raised above 2048";
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return "SKIP: the limit cannot be raised";
  const struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close_range, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, first_never_open, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)),
                                     const_cast<sock_filter*>(filter)};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) != 0)
    return "SKIP: this system will not take a seccomp filter";
  const query_result r = call("probe", 10000);
  if (r.status != machine_id_read) return "status " + status_text(r.status);
  const std::string seen = descriptors_of(r);
  return seen == standard_only ? "" : "the helper had" + seen;
}

// Without close_range and without /proc (a bare chroot or container), a
// descriptor below the soft limit still does not reach the helper: every
// number up to the limit is closed.
std::string no_close_range_and_no_proc() {
  if (dup2(1, 200) != 200) return "SKIP: no descriptor 200";
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWNS) != 0 &&
      (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write_file("/proc/self/setgroups", "deny") ||
       !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
       !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")))
    return "SKIP: no mount namespace";
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
    return "SKIP: /proc cannot be hidden";
  if (call("probe", 10000).status != machine_id_read)
    return "SKIP: the probe cannot run without /proc (a sanitizer's runtime reads it)";
  if (!refuse_system_calls({{SYS_close_range, any_argument}}, ENOSYS))
    return "SKIP: this system will not take a seccomp filter";
  const std::string seen = descriptors_of(call("probe", 10000));
  return seen == " | fds 0:? 1:? 2:?" ? "" : "the helper had" + seen;
}

struct hostile_host {
  const char* name;
  std::string (*stage)();
};

const hostile_host hosts[] = {
    {"a_cancel_pending_before_the_call", cancel_pending_before_the_call},
    {"a_cancel_during_the_wait", cancel_during_the_wait},
    {"a_64_kb_thread_with_most_of_its_stack_used", a_64_kb_thread_with_most_of_its_stack_used},
    {"a_handler_that_writes_errno_beside_a_setresuid_loop",
     a_handler_that_writes_errno_beside_a_setresuid_loop},
    {"a_caller_that_reads_errno_after_the_call", a_caller_that_reads_errno_after_the_call},
    {"a_high_descriptor_above_a_lowered_limit_without_close_range",
     a_high_descriptor_above_a_lowered_limit_without_close_range},
    {"a_high_limit_without_close_range", a_high_limit_without_close_range},
};

// The row staged in a child process of its own: its verdict, or how the
// process died.
std::string staged(const hostile_host& host) {
  folder();  // made here, removed by this process
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no process";
  if (child == 0) {
    close(report[0]);
    const std::string verdict = host.stage();
    (void)!write(report[1], verdict.data(), verdict.size());
    _exit(0);
  }
  close(report[1]);
  std::string verdict;
  char chunk[512];
  for (ssize_t n; (n = read(report[0], chunk, sizeof chunk)) != 0;) {
    if (n > 0) verdict.append(chunk, static_cast<size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  close(report[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return "the host died of signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return verdict + "the host exited with status " + std::to_string(WEXITSTATUS(status));
  return verdict;
}

void PrintTo(const hostile_host& host, std::ostream* os) { *os << host.name; }

class hostile : public testing::TestWithParam<hostile_host> {};

TEST_P(hostile, the_call_reads_and_leaves_the_host_as_it_was) {
  const std::string verdict = staged(GetParam());
  if (verdict.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << verdict.substr(6);
  EXPECT_EQ(verdict, "");
}

INSTANTIATE_TEST_SUITE_P(host, hostile, testing::ValuesIn(hosts),
                         [](const testing::TestParamInfo<hostile_host>& info) {
                           return std::string(info.param.name);
                         });

// The last way to close the caller's descriptors, which no host of the
// table reaches.
TEST(hostile_without_proc, the_helper_gets_no_descriptor_below_the_limit) {
  const std::string verdict = staged({"no_close_range_and_no_proc", no_close_range_and_no_proc});
  if (verdict.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << verdict.substr(6);
  EXPECT_EQ(verdict, "");
}

}  // namespace
