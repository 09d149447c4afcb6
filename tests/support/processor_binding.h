// SPDX-License-Identifier: MIT
// The calling thread's processor binding, for the tests of the helper's.
#ifndef MACHINE_ID_TESTS_PROCESSOR_BINDING_H
#define MACHINE_ID_TESTS_PROCESSOR_BINDING_H

#include <gtest/gtest.h>
#include <sched.h>

#include <cstring>
#include <vector>

// The processors the calling thread may use, lowest first.
inline std::vector<int> allowed_processors() {
  cpu_set_t set;
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

// Binds the calling thread to cpus.
inline void bind_to(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) CPU_SET(cpu, &set);
  ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
}

// What the system lets the thread use (a cpuset): what it leaves of a
// binding to every processor; none if it cannot be learnt. The thread's
// own binding is given back.
inline std::vector<int> confinement() {
  const std::vector<int> saved = allowed_processors();
  cpu_set_t all;
  std::memset(&all, 0xff, sizeof all);
  if (sched_setaffinity(0, sizeof all, &all) != 0) return {};
  const std::vector<int> cpus = allowed_processors();
  bind_to(saved);
  return cpus;
}

#endif
