// SPDX-License-Identifier: MIT
// The Linux spawn binding (caller/spawn_setup_linux.c) on this machine's
// processors, with the system's kinds replaced: the thread that spawns
// takes the chosen processors and gets its own binding back.
#include <gtest/gtest.h>
#include <sched.h>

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

// Binds as a spawn does; the thread's binding in between, and after.
std::vector<int> bound_for_spawn(const std::vector<int>& own, std::vector<int>* after) {
  bind_to(own);
  spawn_binding saved;
  EXPECT_TRUE(machine_id_spawn_bind_begin(&saved, &fake_kinds));
  const std::vector<int> during = allowed_processors();
  machine_id_spawn_bind_end(&saved);
  *after = allowed_processors();
  return during;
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
  std::vector<int> after;
  EXPECT_EQ(bound_for_spawn({cpus[1], cpus[2]}, &after), (std::vector<int>{cpus[1], cpus[2]}));
  EXPECT_EQ(after, (std::vector<int>{cpus[1], cpus[2]}));
}

TEST_F(spawn_binding_test, of_two_kinds_takes_processor_0s_whole_kind_and_gives_the_binding_back) {
  add(fake_kinds, {0, cpus[2]}, 1);
  add(fake_kinds, {cpus[1]}, 2);
  std::vector<int> after;
  EXPECT_EQ(bound_for_spawn({cpus[1]}, &after), (std::vector<int>{0, cpus[2]}));
  EXPECT_EQ(after, (std::vector<int>{cpus[1]}));
}

TEST_F(spawn_binding_test, of_unknown_kinds_takes_processor_0) {
  std::vector<int> after;
  EXPECT_EQ(bound_for_spawn({cpus[2]}, &after), (std::vector<int>{0}));
  EXPECT_EQ(after, (std::vector<int>{cpus[2]}));
}

}  // namespace

// The system's kinds, as each test sets them.
extern "C" const machine_id_kinds* machine_id_kinds_of_system_by(uint64_t) { return &fake_kinds; }
