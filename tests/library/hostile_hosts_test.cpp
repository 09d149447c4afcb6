// SPDX-License-Identifier: MIT
// The library in hosts that do what a guest must survive, one row a host:
// a plug-in unloaded right after a call while the processor files answer
// slowly, a fork while a first call reads them, a caller bound inside a
// machine of two kinds, a short call beside a long one, and a crypto load
// refused for want of memory. Each row runs in a process of its own (the
// library keeps the kinds per process), in a mount namespace of its own
// where it needs a machine of other kinds: a fake tree over /sys/devices.
// The files' slowness is held_sysfs.h's seam; the refused load a wrapped
// dlopen (linked with --wrap=dlopen).
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "held_sysfs.h"
#include "machine_id_caller.h"
#include "machine_id_derived.h"
#include "processor_binding.h"

namespace fs = std::filesystem;

namespace {

// The next dlopen of Nettle fails for want of memory while refuse_nettle is set.
bool refuse_nettle = false;

}  // namespace

extern "C" void* __real_dlopen(const char* file, int flags);
extern "C" void* __wrap_dlopen(const char* file, int flags) {
  if (refuse_nettle && file != nullptr && std::strstr(file, "libnettle") != nullptr) {
    refuse_nettle = false;
    errno = ENOMEM;
    return nullptr;
  }
  return __real_dlopen(file, flags);
}

namespace {

// The processors the probe ran on ("0 1 2"), or what it wrote instead.
std::string probe_processors(machine_id_status status, const char* out) {
  const std::string text = out;
  const size_t from = text.find("| cpus ");
  const size_t to = text.find(" | group");
  if (status != machine_id_read || from == std::string::npos || to == std::string::npos) {
    return "(status " + std::to_string(status) + ": " + text + ")";
  }
  return text.substr(from + 7, to - from - 7);
}

std::string listed(int first, int last) {
  std::string text;
  for (int cpu = first; cpu <= last; ++cpu) text += (text.empty() ? "" : " ") + std::to_string(cpu);
  return text;
}

std::string cpulist(int first, int last) {
  return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << "\n";
}

// A tree as the kernel lays /sys/devices out for processors 0 to count - 1
// sharing one last-level cache: of one core type, or, from split on, of a
// second.
void fake_sysfs(const fs::path& root, int count, int split) {
  write(root / "system/cpu/online", cpulist(0, count - 1));
  if (split < count) {
    write(root / "cpu_core/cpus", cpulist(0, split - 1));
    write(root / "cpu_atom/cpus", cpulist(split, count - 1));
  }
  for (int cpu = 0; cpu < count; ++cpu) {
    const fs::path cache = root / ("system/cpu/cpu" + std::to_string(cpu)) / "cache/index3";
    write(cache / "shared_cpu_list", cpulist(0, count - 1));
    write(cache / "size", "16384K");
  }
}

bool write_proc(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  const bool written =
      fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) close(fd);
  return written;
}

// This process in a mount namespace of its own (inside a user namespace
// where it is not root) with tree over /sys/devices; "" once done, else why not.
std::string mount_over_sysfs(const fs::path& tree) {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWNS) != 0 &&
      (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write_proc("/proc/self/setgroups", "deny") ||
       !write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
       !write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))) {
    return "no mount namespace";
  }
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount(tree.c_str(), "/sys/devices", nullptr, MS_BIND, nullptr) != 0) {
    return std::string("no bind mount over /sys/devices: ") + std::strerror(errno);
  }
  return "";
}

// The sysfs a row needs: the machine's own, or a fake of one or two kinds
// over this machine's processors, the two in a cpuset without processor 0
// or not.
enum class machine { own, one_kind, two_kinds, two_kinds_unconfined };

// A cpuset (cgroup v1) of processors 1 to count - 1, made for one row.
struct cpuset {
  fs::path path;
  explicit cpuset(int count) {
    const fs::path root = "/sys/fs/cgroup/cpuset";
    std::string mems;
    if (!std::getline(std::ifstream(root / "cpuset.mems"), mems) || mems.empty()) return;
    const fs::path made = root / ("hostile-hosts-" + std::to_string(getpid()));
    std::error_code error;
    if (!fs::create_directory(made, error)) return;
    path = made;
    std::ofstream(made / "cpuset.mems") << mems << "\n";
    std::ofstream(made / "cpuset.cpus") << cpulist(1, count - 1) << "\n";
  }
  ~cpuset() {
    std::error_code error;
    if (!path.empty()) fs::remove(path, error);
  }
  // Moves this process in; 0 if it cannot be.
  bool enter() const {
    return !path.empty() && write_proc((path / "cgroup.procs").c_str(), std::to_string(getpid()));
  }
};

struct host {
  const char* name;
  machine processors;
  // "" where the library behaved; else what went wrong. Runs in the row's
  // own process, with count processors 0 to count - 1.
  std::string (*run)(int count);
};

machine_id_status plugin_query(void* plugin, const char* helper, char* out, size_t capacity,
                               uint32_t timeout_ms) {
  using entry = machine_id_status (*)(const char*, char*, size_t, uint32_t);
  const auto query = reinterpret_cast<entry>(dlsym(plugin, "plugin_query_beside"));
  return query != nullptr ? query(helper, out, capacity, timeout_ms) : machine_id_bad_argument;
}

// Unloads the plug-in (the static kit inside) as soon as its call returns,
// with the processor files held: nothing of the plug-in's runs after.
std::string unloads_a_plugin_at_once(int) {
  void* plugin = dlopen(PLUGIN, RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) return std::string("the plug-in does not load: ") + dlerror();
  held_sysfs_hold();
  std::thread releaser([] {
    if (held_sysfs_wait_for_reader(10000)) usleep(500 * 1000);
    held_sysfs_release();
  });
  char out[4096];
  const machine_id_status status = plugin_query(plugin, PROBE, out, sizeof out, 200);
  dlclose(plugin);
  releaser.join();
  usleep(300 * 1000);  // time for anything of the plug-in's left to run, and fault
  return status == machine_id_read || status == machine_id_timed_out
             ? ""
             : "the call returned " + std::to_string(status);
}

// A call of the probe on a thread of its own, its read of the processor
// files held (held: it got there) until this ends.
struct held_call {
  std::thread thread;
  bool held;
  explicit held_call(uint32_t timeout_ms) {
    held_sysfs_hold();
    thread = std::thread([timeout_ms] {
      char out[4096];
      (void)machine_id_query(PROBE, out, sizeof out, timeout_ms);
    });
    held = held_sysfs_wait_for_reader(10000);
  }
  ~held_call() {
    held_sysfs_release();
    thread.join();
  }
};

// Forks while another thread's first call is held reading the processor
// files: the child's own call reads the helper, in time.
std::string forks_during_a_first_call(int) {
  const held_call first(20000);
  if (!first.held) return "the first call read no processor file";
  std::string failure;
  const pid_t child = fork();
  if (child == 0) {
    char out[4096];
    _exit(machine_id_query(PROBE, out, sizeof out, 3000));
  }
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child &&
      !(WIFEXITED(status) && WEXITSTATUS(status) == machine_id_read)) {
    failure = "the fork's child's call returned " +
              (WIFEXITED(status) ? std::to_string(WEXITSTATUS(status)) : "by a signal");
  }
  return failure;
}

// A caller of a cpuset of processors 1 up, bound to the second kind, beside
// a first call that is held reading the processor files, and after it:
// each helper on the kind of the cpuset's lowest processor, the one
// identifier of the process.
std::string binds_each_helper_to_one_kind(int count) {
  const int split = count / 2;
  char out[4096];
  std::string beside;
  {
    const held_call first(100);
    if (!first.held) return "the first call read no processor file";
    usleep(300 * 1000);  // past the first call's timeout
    bind_to({count - 1});
    beside = probe_processors(machine_id_query(PROBE, out, sizeof out, 5000), out);
  }
  const std::string after = probe_processors(machine_id_query(PROBE, out, sizeof out, 5000), out);
  const std::string expected = listed(1, split - 1);
  if (beside != expected) return "beside the held call on " + beside + ", not " + expected;
  if (after != expected) return "after it on " + after + ", not " + expected;
  return "";
}

// A long call beside a short one that gave up on the held processor files:
// the long one's helper is unbound, as on every machine of one kind.
std::string keeps_a_long_call_from_a_short_calls_luck(int) {
  const held_call short_call(100);
  if (!short_call.held) return "the short call read no processor file";
  usleep(300 * 1000);  // past the short call's timeout
  bind_to({1, 2});
  char out[4096];
  const std::string seen = probe_processors(machine_id_query(PROBE, out, sizeof out, 5000), out);
  return seen == "1 2" ? "" : "the long call's helper ran on " + seen + ", not where its caller is";
}

// A /sys/devices on FUSE whose reads would hang: the kinds unknown, the
// helper on the lowest processor alone, at once.
std::string takes_kinds_on_fuse_as_unknown(int) {
  held_sysfs_hold();
  held_sysfs_on_fuse();
  char out[4096];
  const std::string seen = probe_processors(machine_id_query(PROBE, out, sizeof out, 3000), out);
  held_sysfs_release();
  return seen == "0" ? "" : "the helper ran on " + seen + ", not on processor 0 alone";
}

// A first derivation whose Nettle load is refused for want of memory fails;
// the next loads it and derives.
std::string derives_again_after_a_refused_crypto_load(int) {
  if (std::strcmp(NETTLE, "loaded") != 0) return "";  // nothing is loaded
  refuse_nettle = true;
  char out[machine_id_derived_capacity];
  const machine_id_status first = machine_id_query_derived(PROBE, "app", 3, out, sizeof out, 10000);
  const machine_id_status next = machine_id_query_derived(PROBE, "app", 3, out, sizeof out, 10000);
  if (first != machine_id_crypto_failed) {
    return "the refused load's derivation returned " + std::to_string(first);
  }
  return next == machine_id_read && std::strlen(out) == 64
             ? ""
             : "the next derivation returned " + std::to_string(next);
}

const host hosts[] = {
    {"a plug-in unloaded right after a call while the processor files answer slowly", machine::own,
     unloads_a_plugin_at_once},
    {"a fork during a first call", machine::own, forks_during_a_first_call},
    {"a caller bound inside a cpuset of two kinds", machine::two_kinds,
     binds_each_helper_to_one_kind},
    {"a short call beside a long one", machine::one_kind,
     keeps_a_long_call_from_a_short_calls_luck},
    {"a /sys/devices on FUSE whose reads would hang", machine::two_kinds_unconfined,
     takes_kinds_on_fuse_as_unknown},
    {"a crypto load refused for want of memory", machine::own,
     derives_again_after_a_refused_crypto_load},
};

void PrintTo(const host& h, std::ostream* os) { *os << h.name; }

class hostile : public testing::TestWithParam<host> {};

// Codes a row's process exits with besides 0: the text on its pipe says why.
enum { row_failed = 1, row_skipped = 77 };

TEST_P(hostile, host_is_never_harmed_and_gets_its_identifier) {
  const host& h = GetParam();
  const std::vector<int> cpus = confinement();
  const int count = static_cast<int>(cpus.size());
  if (count < 3 || cpus.back() != count - 1) {
    GTEST_SKIP() << "needs processors 0 to n - 1, at least 3, to use";
  }
  char pattern[] = "/tmp/hostile-hosts-XXXXXX";
  const fs::path tree = mkdtemp(pattern);
  if (h.processors != machine::own) {
    fake_sysfs(tree, count, h.processors == machine::one_kind ? count : count / 2);
  }
  const cpuset confined(h.processors == machine::two_kinds ? count : 0);
  int report[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  const pid_t row = fork();
  ASSERT_GE(row, 0);
  if (row == 0) {
    close(report[0]);
    std::string why = h.processors == machine::own ? "" : mount_over_sysfs(tree);
    if (why.empty() && h.processors == machine::two_kinds && !confined.enter()) {
      why = "no cpuset can be made (cgroup v1's, as root)";
    }
    const int code = why.empty() ? ((why = h.run(count)).empty() ? 0 : row_failed) : row_skipped;
    (void)!::write(report[1], why.data(), why.size());
    _exit(code);
  }
  close(report[1]);
  // A row that hangs is ended after 30 s, as a failure.
  std::string why;
  pollfd readable = {report[0], POLLIN, 0};
  for (char text[512];;) {
    if (poll(&readable, 1, 30000) != 1) {
      kill(row, SIGKILL);
      why = "it hung";
      break;
    }
    const ssize_t got = read(report[0], text, sizeof text);
    if (got <= 0) break;
    why.append(text, static_cast<size_t>(got));
  }
  close(report[0]);
  int status = 0;
  while (waitpid(row, &status, 0) < 0 && errno == EINTR) {
  }
  fs::remove_all(tree);
  if (WIFEXITED(status) && WEXITSTATUS(status) == row_skipped) GTEST_SKIP() << why;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << h.name << ": "
      << (WIFSIGNALED(status) && why.empty()
              ? "the host died by signal " + std::to_string(WTERMSIG(status))
              : why);
}

INSTANTIATE_TEST_SUITE_P(hosts, hostile, testing::ValuesIn(hosts),
                         [](const testing::TestParamInfo<host>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
