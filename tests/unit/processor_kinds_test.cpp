// SPDX-License-Identifier: MIT
// The processors a helper is bound to (caller/processor_kinds.c), over sysfs
// trees written as the kernel lays them out for each fixture topology.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" {
#include "processor_kinds.h"
#include "processor_topologies.h"
#include "sysfs_kinds.h"
}

namespace fs = std::filesystem;

// A case as test names and failures show it, found by its type's namespace.
void PrintTo(const binding_case& c, std::ostream* os) {
  *os << topologies[c.topology].name << ", confined to " << c.confined << ", own " << c.own;
}

namespace {

machine_id_cpu_set parse(const std::string& list) {
  machine_id_cpu_set set{};
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    const std::string range = list.substr(at, end - at);
    const size_t dash = range.find('-');
    const unsigned first = std::stoul(range.substr(0, dash));
    const unsigned last = dash == std::string::npos ? first : std::stoul(range.substr(dash + 1));
    for (unsigned cpu = first; cpu <= last; ++cpu) set.bits[cpu / 64] |= uint64_t{1} << (cpu % 64);
    at = end + 1;
  }
  return set;
}

std::string list_of(const machine_id_cpu_set& set) {
  std::string list;
  for (unsigned cpu = 0; cpu < 64 * machine_id_cpu_words; ++cpu) {
    if (!((set.bits[cpu / 64] >> (cpu % 64)) & 1u)) continue;
    unsigned last = cpu;
    while (last + 1 < 64 * machine_id_cpu_words &&
           ((set.bits[(last + 1) / 64] >> ((last + 1) % 64)) & 1u))
      ++last;
    list += (list.empty() ? "" : ",") + std::to_string(cpu) +
            (last > cpu ? "-" + std::to_string(last) : "");
    cpu = last;
  }
  return list;
}

struct scratch {
  fs::path path;
  scratch() {
    std::string name = (fs::temp_directory_path() / "processor-kinds-XXXXXX").string();
    path = mkdtemp(name.data());
  }
  ~scratch() { fs::remove_all(path); }
};

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << "\n";
}

// The tree under /sys/devices for t: the online processors, the hybrid PMUs'
// processors where there are two types, and each processor's caches, the
// last level as index3 where it has one.
fs::path sysfs_of(const topology& t, const fs::path& root) {
  const fs::path cpu_dir = root / "system/cpu";
  std::string types[3], caches[2];
  unsigned count = 0;
  for (unsigned c = 0; c < t.core_count; ++c) {
    const topology_core& core = t.cores[c];
    const std::string list =
        std::to_string(core.first) +
        (core.threads > 1 ? "-" + std::to_string(core.first + core.threads - 1) : "");
    types[core.type] += (types[core.type].empty() ? "" : ",") + list;
    if (core.cache >= 0) caches[core.cache] += (caches[core.cache].empty() ? "" : ",") + list;
    count = core.first + core.threads;
  }
  write(cpu_dir / "online", "0-" + std::to_string(count - 1));
  if (!types[1].empty()) write(root / "cpu_core/cpus", types[1]);
  if (!types[2].empty()) write(root / "cpu_atom/cpus", types[2]);
  for (unsigned c = 0; c < t.core_count; ++c) {
    const topology_core& core = t.cores[c];
    for (unsigned cpu = core.first; cpu < core.first + core.threads; ++cpu) {
      const fs::path cache = cpu_dir / ("cpu" + std::to_string(cpu)) / "cache";
      write(cache / "index2/shared_cpu_list", std::to_string(cpu));
      write(cache / "index2/size", "2048K");
      if (core.cache < 0) continue;
      write(cache / "index3/shared_cpu_list", caches[core.cache]);
      write(cache / "index3/size", std::to_string(t.cache_kb[core.cache]) + "K");
    }
  }
  return root;
}

// A platform's part in the binding, as a test sets it: what it reads, what
// it refuses, and what it was asked.
struct fake_binder {
  machine_id_cpu_set confined{}, own{};
  bool refuses_read = false, refuses_bind = false;
  int reads = 0;
  std::string bound;  // the processors bound to; "" while none

  static int read(void* context, machine_id_cpu_set* confined, machine_id_cpu_set* own) {
    auto* self = static_cast<fake_binder*>(context);
    ++self->reads;
    *confined = self->confined;
    *own = self->own;
    return !self->refuses_read;
  }
  static int bind(void* context, const machine_id_cpu_set* chosen) {
    auto* self = static_cast<fake_binder*>(context);
    if (self->refuses_bind) return 0;
    self->bound = list_of(*chosen);
    return 1;
  }
  // machine_id_kinds_bind's answer, with this as the platform.
  int run(const machine_id_kinds& kinds) {
    const machine_id_binder binder = {read, bind, this};
    return machine_id_kinds_bind(&kinds, &binder);
  }
};

// The helper's binding: "" where it is left unbound, "(fails)" where the
// start fails.
std::string chosen_for(const machine_id_kinds& kinds, const char* confined, const char* own) {
  fake_binder platform;
  platform.confined = parse(confined);
  platform.own = parse(own);
  return platform.run(kinds) ? platform.bound : "(fails)";
}

class binding : public testing::TestWithParam<binding_case> {};

TEST_P(binding, is_processor_0s_kind_within_what_the_system_allows) {
  const binding_case& c = GetParam();
  scratch tree;
  machine_id_kinds kinds;
  ASSERT_TRUE(kinds_known_in(sysfs_of(topologies[c.topology], tree.path).c_str(), &kinds));
  EXPECT_EQ(chosen_for(kinds, c.confined, c.own), c.expected)
      << topologies[c.topology].name << ", confined to " << c.confined << ", own " << c.own;
}

// Named by the topology and the case's place in the table.
std::string case_name(const testing::TestParamInfo<binding_case>& info) {
  std::string name = topologies[info.param.topology].name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(topologies, binding, testing::ValuesIn(binding_cases), case_name);

// A kernel that describes no processors (no sysfs, or text that is no
// cpulist) leaves the kinds unknown: the helper runs on the lowest
// processor the system lets the caller use, alone, whatever its own
// binding, so that it is of the kind it would be bound to when known.
TEST(binding, with_kinds_unknown_is_the_lowest_allowed_processor_alone) {
  scratch tree;
  machine_id_kinds kinds;
  EXPECT_FALSE(kinds_known_in(tree.path.c_str(), &kinds));
  EXPECT_EQ(kinds.count, 0u);
  write(tree.path / "system/cpu/online", "0-3,x");
  EXPECT_FALSE(kinds_known_in(tree.path.c_str(), &kinds));
  EXPECT_EQ(chosen_for(kinds, "0-7", "4-7"), "0");
  EXPECT_EQ(chosen_for(kinds, "3-14", "10"), "3");
  EXPECT_EQ(chosen_for(kinds, "2-7", "0-1"), "2");
  // Past the first 64 processors.
  EXPECT_EQ(chosen_for(kinds, "64-71", "66-67"), "64");
}

// One rule, the kinds known or not: a caller bound inside its cpuset has
// its helper on the kind of the cpuset's lowest processor, which holds the
// processor it is given with the kinds unknown.
TEST(binding, known_or_unknown_kinds_give_the_lowest_allowed_processors_kind) {
  scratch tree;
  machine_id_kinds known;
  ASSERT_TRUE(kinds_known_in(sysfs_of(topologies[1], tree.path).c_str(), &known));
  const machine_id_kinds unknown{};
  EXPECT_EQ(chosen_for(known, "3-14", "10"), "3-11");
  EXPECT_EQ(chosen_for(unknown, "3-14", "10"), "3");
  EXPECT_EQ(chosen_for(known, "12-19", "19"), "12-19");
  EXPECT_EQ(chosen_for(unknown, "12-19", "19"), "12");
}

// The rule for what the system refuses, one row a case: of one kind nothing
// is read or bound, and no refusal matters; of several kinds or unknown
// ones, a binding that cannot be read, chosen or made fails the start
// rather than leave the helper unbound.
struct refusal_case {
  const char* what;
  int topology;  // -1: the kinds unknown
  const char* confined;
  bool refuses_read, refuses_bind;
  int expected;  // machine_id_kinds_bind's answer
  int reads;
};

const refusal_case refusal_cases[] = {
    {"one kind, reading refused", 0, "0-7", true, false, 1, 0},
    {"one kind, binding refused", 0, "0-7", false, true, 1, 0},
    {"two kinds, reading refused", 1, "0-19", true, false, 0, 1},
    {"two kinds, binding refused", 1, "0-19", false, true, 0, 1},
    {"two kinds, nothing to choose", 1, "", false, false, 0, 1},
    {"unknown kinds, reading refused", -1, "0-7", true, false, 0, 1},
    {"unknown kinds, binding refused", -1, "0-7", false, true, 0, 1},
    {"unknown kinds, nothing to choose", -1, "", false, false, 0, 1},
};

TEST(binding, refused_fails_the_start_unless_every_processor_is_of_one_kind) {
  for (const refusal_case& c : refusal_cases) {
    scratch tree;
    machine_id_kinds kinds{};
    if (c.topology >= 0) {
      ASSERT_TRUE(kinds_known_in(sysfs_of(topologies[c.topology], tree.path).c_str(), &kinds));
    }
    fake_binder platform;
    platform.confined = parse(c.confined);
    platform.own = platform.confined;
    platform.refuses_read = c.refuses_read;
    platform.refuses_bind = c.refuses_bind;
    EXPECT_EQ(platform.run(kinds), c.expected) << c.what;
    EXPECT_EQ(platform.reads, c.reads) << c.what;
    EXPECT_EQ(platform.bound, "") << c.what;
  }
}

// A processor without a last-level cache is a kind of its own cores, not
// left out: confined to those alone, the helper runs on all of them.
TEST(binding, processors_without_a_last_level_cache_are_a_kind) {
  scratch tree;
  machine_id_kinds kinds;
  ASSERT_TRUE(kinds_known_in(sysfs_of(topologies[2], tree.path).c_str(), &kinds));
  EXPECT_EQ(chosen_for(kinds, "20-21", "21"), "20-21");
}

// An offline processor that a cache still lists is of no kind.
TEST(binding, an_offline_processor_in_a_shared_list_is_left_out) {
  scratch tree;
  sysfs_of(topologies[1], tree.path);
  write(tree.path / "system/cpu/online", "0-1,4-19");
  machine_id_kinds kinds;
  ASSERT_TRUE(kinds_known_in(tree.path.c_str(), &kinds));
  EXPECT_EQ(chosen_for(kinds, "0-19", "0-19"), "0-1,4-11");
}

// A list is read whole or not at all: one that fills the 4,095 bytes read
// may go on, and leaves the processors unknown.
TEST(binding, a_list_longer_than_is_read_is_unknown) {
  scratch tree;
  machine_id_kinds kinds;
  std::string list;
  for (int i = 0; i < 2046; ++i) list += "0,";
  write(tree.path / "system/cpu/online", list + "0");  // 4,094 bytes with the line's end
  EXPECT_TRUE(kinds_known_in(tree.path.c_str(), &kinds));
  write(tree.path / "system/cpu/online", list + "10");  // 4,095
  EXPECT_FALSE(kinds_known_in(tree.path.c_str(), &kinds));
  EXPECT_EQ(kinds.count, 0u);
}

// More kinds than the description holds: unknown, never a kind lumped with another.
TEST(binding, past_the_most_kinds_is_unknown) {
  machine_id_kinds kinds{};
  for (uint32_t cpu = 0; cpu < machine_id_kinds_most; ++cpu) {
    ASSERT_TRUE(machine_id_kinds_add(&kinds, cpu, 0, 1024u * (cpu + 1)));
  }
  EXPECT_FALSE(machine_id_kinds_add(&kinds, 99, 1, 0));
  EXPECT_EQ(kinds.count, 0u);
}

}  // namespace

namespace {

// A file of the tree that is there but is no regular file (a FIFO, which
// would block the read, or a folder) leaves the kinds unknown, at once. The
// tree is one whose every file is read: two core types, and a last-level
// cache that not every processor shares, whose size tells kinds apart.
class not_regular : public testing::TestWithParam<const char*> {};

TEST_P(not_regular, leaves_the_kinds_unknown_without_blocking) {
  scratch tree;
  const fs::path root = sysfs_of(topologies[2], tree.path);
  const fs::path file = root / GetParam();
  ASSERT_TRUE(fs::remove(file)) << file;
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0) << file;
  alarm(10);  // a read that blocks ends the test rather than holding it
  machine_id_kinds kinds;
  EXPECT_EQ(machine_id_kinds_read_sysfs(root.c_str(), &kinds), machine_id_kinds_unknown);
  EXPECT_EQ(kinds.count, 0u);
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_EQ(machine_id_kinds_read_sysfs(root.c_str(), &kinds), machine_id_kinds_unknown);
  EXPECT_EQ(kinds.count, 0u);
  alarm(0);
}

INSTANTIATE_TEST_SUITE_P(binding, not_regular,
                         testing::Values("system/cpu/online", "cpu_core/cpus", "cpu_atom/cpus",
                                         "system/cpu/cpu0/cache/index3/shared_cpu_list",
                                         "system/cpu/cpu0/cache/index3/size"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// With no descriptor left (RLIMIT_NOFILE at the lowest free one) every open
// fails with EMFILE: in the scope of one, the process can open nothing.
struct no_descriptors_left {
  struct rlimit saved{};
  bool set = false;
  no_descriptors_left() {
    const int lowest = dup(0);
    if (lowest < 0 || getrlimit(RLIMIT_NOFILE, &saved) != 0) return;
    close(lowest);
    struct rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowest);
    set = setrlimit(RLIMIT_NOFILE, &none) == 0;
  }
  ~no_descriptors_left() {
    if (set) setrlimit(RLIMIT_NOFILE, &saved);
  }
};

// A read that fails for want of descriptors says it may pass, and does.
TEST(binding, a_read_short_of_descriptors_is_to_be_made_again) {
  scratch tree;
  const fs::path root = sysfs_of(topologies[1], tree.path);
  machine_id_kinds kinds;
  {
    no_descriptors_left none;
    if (!none.set) GTEST_SKIP() << "the descriptor limit cannot be lowered";
    EXPECT_EQ(machine_id_kinds_read_sysfs(root.c_str(), &kinds), machine_id_kinds_again);
    EXPECT_EQ(kinds.count, 0u);
  }
  EXPECT_EQ(machine_id_kinds_read_sysfs(root.c_str(), &kinds), machine_id_kinds_known);
  EXPECT_EQ(kinds.count, 2u);
}

// The system's kinds, first asked for with no descriptor left: unknown for
// that call, and read again by the next, not kept unknown for the process.
TEST(system_kinds, a_first_read_short_of_descriptors_is_made_again_by_the_next_call) {
  machine_id_kinds here;
  if (!kinds_known_in("/sys/devices", &here)) {
    GTEST_SKIP() << "this system's /sys/devices describes no processors";
  }
  machine_id_kinds room;
  {
    no_descriptors_left none;
    if (!none.set) GTEST_SKIP() << "the descriptor limit cannot be lowered";
    EXPECT_EQ(machine_id_kinds_of_system_in(&room)->count, 0u);
  }
  EXPECT_EQ(machine_id_kinds_of_system_in(&room)->count, here.count);
}

}  // namespace
