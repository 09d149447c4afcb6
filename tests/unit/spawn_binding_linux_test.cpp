// SPDX-License-Identifier: MIT
// The Linux spawn binding (caller/spawn_setup_linux.c) on this machine's
// processors, with the system's kinds replaced: the thread that binds (the
// child, before it execs) takes the chosen processors.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

#include "processor_binding.h"

extern "C" {
#include "processor_kinds.h"
#include "spawn_setup.h"
}

namespace {

machine_id_kinds fake_kinds;

// The processors of this machine the system lets the test use, processor 0
// first, else none.
std::vector<int> usable() {
  const std::vector<int> cpus = confinement();
  return cpus.size() >= 3 && cpus.front() == 0 ? cpus : std::vector<int>{};
}

void add(machine_id_kinds& kinds, const std::vector<int>& cpus, uint32_t type) {
  for (int cpu : cpus)
    ASSERT_TRUE(machine_id_kinds_add(&kinds, static_cast<uint32_t>(cpu), type, 0));
}

// Makes every later sched_setaffinity of this process fail with EPERM, as
// a sandbox's filter does; 0 if the system lets no filter in.
bool refuse_binding() {
  sock_filter rules[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_sched_setaffinity, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program = {static_cast<unsigned short>(sizeof rules / sizeof rules[0]), rules};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// What machine_id_spawn_bind answers for fake_kinds in a child whose
// sched_setaffinity the system refuses, and whether the child's binding
// stayed as it was; -1 where no filter could be put in.
int bound_where_binding_is_refused(bool* unchanged) {
  const pid_t child = fork();
  if (child == 0) {
    const std::vector<int> before = allowed_processors();
    if (!refuse_binding()) _exit(100);
    const int answer = machine_id_spawn_bind(&fake_kinds);
    _exit(answer + (allowed_processors() == before ? 0 : 2));
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -2;
  if (WEXITSTATUS(status) == 100) return -1;
  *unchanged = (WEXITSTATUS(status) & 2) == 0;
  return WEXITSTATUS(status) & 1;
}

// Binds a thread bound to own as the spawn's child binds itself; its binding then.
std::vector<int> bound_for_spawn(const std::vector<int>& own) {
  bind_to(own);
  EXPECT_TRUE(machine_id_spawn_bind(&fake_kinds));
  return allowed_processors();
}

class spawn_binding_test : public testing::Test {
 protected:
  void SetUp() override {
    cpus = usable();
    if (cpus.empty()) GTEST_SKIP() << "needs processor 0 and two more that the system lets it use";
    saved = allowed_processors();
    fake_kinds = machine_id_kinds{};
  }
  void TearDown() override {
    if (!saved.empty()) bind_to(saved);
  }
  std::vector<int> cpus, saved;
};

TEST_F(spawn_binding_test, of_one_kind_leaves_the_thread_as_it_is) {
  add(fake_kinds, cpus, 0);
  EXPECT_EQ(bound_for_spawn({cpus[1], cpus[2]}), (std::vector<int>{cpus[1], cpus[2]}));
}

TEST_F(spawn_binding_test, of_two_kinds_takes_processor_0s_whole_kind) {
  add(fake_kinds, {0, cpus[2]}, 1);
  add(fake_kinds, {cpus[1]}, 2);
  EXPECT_EQ(bound_for_spawn({cpus[1]}), (std::vector<int>{0, cpus[2]}));
}

TEST_F(spawn_binding_test, of_unknown_kinds_takes_processor_0) {
  EXPECT_EQ(bound_for_spawn({cpus[2]}), (std::vector<int>{0}));
}

// A sandbox that refuses sched_setaffinity: of one kind the helper starts
// unbound; of two kinds, or kinds unknown, the start fails rather than
// leave it to read another kind's identifier.
TEST(spawn_binding_refused, fails_the_start_unless_every_processor_is_of_one_kind) {
  const struct {
    const char* what;
    std::vector<std::vector<int>> kinds;  // processors by kind; none: unknown
    int expected;
  } cases[] = {
      {"one kind", {{0, 1}}, 1},
      {"two kinds", {{0}, {1}}, 0},
      {"unknown kinds", {}, 0},
  };
  for (const auto& c : cases) {
    fake_kinds = machine_id_kinds{};
    for (size_t k = 0; k < c.kinds.size(); ++k) add(fake_kinds, c.kinds[k], uint32_t(k + 1));
    bool unchanged = false;
    const int answer = bound_where_binding_is_refused(&unchanged);
    if (answer == -1) GTEST_SKIP() << "the system lets no seccomp filter in";
    EXPECT_EQ(answer, c.expected) << c.what;
    EXPECT_TRUE(unchanged) << c.what << ": the thread's binding changed";
  }
}

}  // namespace

// The system's kinds, as each test sets them.
extern "C" const machine_id_kinds* machine_id_kinds_of_system_in(machine_id_kinds*) {
  return &fake_kinds;
}
