// SPDX-License-Identifier: MIT
// The macOS spawn set-up (caller/spawn_setup_macos.c), compiled here against
// macOS's <spawn.h> values (support/macos_spawn) with a recording fake of the
// attribute calls linked in place of the C library's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include "spawn_setup.h"
}

namespace {

struct attribute_calls {
  short flags = 0;  // what getflags reports
  int get_result = 0;
  int set_result = 0;
  std::vector<const posix_spawnattr_t*> got;
  std::vector<std::pair<posix_spawnattr_t*, short>> set;
} fake;

}  // namespace

extern "C" int posix_spawnattr_getflags(const posix_spawnattr_t* attributes, short* flags) {
  fake.got.push_back(attributes);
  if (fake.get_result == 0) *flags = fake.flags;
  return fake.get_result;
}

extern "C" int posix_spawnattr_setflags(posix_spawnattr_t* attributes, short flags) {
  fake.set.emplace_back(attributes, flags);
  return fake.set_result;
}

namespace {

// What _NSGetExecutablePath reports: the path the program was started by.
std::string started_as;

}  // namespace

extern "C" int _NSGetExecutablePath(char* path, uint32_t* size) {
  if (started_as.size() + 1 > *size) {
    *size = static_cast<uint32_t>(started_as.size() + 1);
    return -1;
  }
  std::memcpy(path, started_as.c_str(), started_as.size() + 1);
  return 0;
}

namespace {

struct flags_case {
  short before;
  short after;
};

class close_the_rest : public testing::TestWithParam<flags_case> {
 protected:
  void SetUp() override { fake = attribute_calls{}; }
};

// Every descriptor not named in the file actions closes in the child: the
// flags asked for before stay, and POSIX_SPAWN_CLOEXEC_DEFAULT joins them.
TEST_P(close_the_rest, adds_cloexec_default_to_the_flags_already_set) {
  fake.flags = GetParam().before;
  posix_spawn_file_actions_t actions = nullptr;
  posix_spawnattr_t attributes = nullptr;
  ASSERT_EQ(machine_id_spawn_close_the_rest(&actions, &attributes), 1);
  ASSERT_EQ(fake.got.size(), 1u);
  EXPECT_EQ(fake.got[0], &attributes);
  ASSERT_EQ(fake.set.size(), 1u);
  EXPECT_EQ(fake.set[0].first, &attributes);
  EXPECT_EQ(fake.set[0].second, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(spawn_setup_macos, close_the_rest,
                         testing::Values(flags_case{0, POSIX_SPAWN_CLOEXEC_DEFAULT},
                                         flags_case{POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF,
                                                    POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                        POSIX_SPAWN_CLOEXEC_DEFAULT},
                                         flags_case{POSIX_SPAWN_CLOEXEC_DEFAULT,
                                                    POSIX_SPAWN_CLOEXEC_DEFAULT}));

TEST(spawn_setup_macos, a_failed_attribute_call_fails_the_set_up) {
  posix_spawn_file_actions_t actions = nullptr;
  posix_spawnattr_t attributes = nullptr;
  fake = attribute_calls{};
  fake.get_result = 22;
  EXPECT_EQ(machine_id_spawn_close_the_rest(&actions, &attributes), 0);
  EXPECT_TRUE(fake.set.empty()) << "flags set from a value never read";
  fake = attribute_calls{};
  fake.set_result = 22;
  EXPECT_EQ(machine_id_spawn_close_the_rest(&actions, &attributes), 0);
}

// Neither end of the pipe may reach the helper but as its stdout.
TEST(spawn_setup_macos, both_pipe_ends_close_on_exec) {
  int fds[2] = {-1, -1};
  ASSERT_EQ(machine_id_spawn_pipe(fds), 1);
  for (const int fd : fds) {
    const int flags = fcntl(fd, F_GETFD);
    EXPECT_NE(flags, -1);
    EXPECT_TRUE(flags & FD_CLOEXEC) << "descriptor " << fd;
  }
  const char sent[] = "id";
  char got[sizeof sent] = {};
  EXPECT_EQ(write(fds[1], sent, sizeof sent), static_cast<ssize_t>(sizeof sent));
  EXPECT_EQ(read(fds[0], got, sizeof got), static_cast<ssize_t>(sizeof got));
  EXPECT_EQ(std::memcmp(sent, got, sizeof sent), 0);
  close(fds[0]);
  close(fds[1]);
}

// The program as the system knows it: the path it was started by, with its
// links and dots resolved, as Linux's /proc/self/exe gives it.
TEST(spawn_setup_macos, own_executable_is_the_resolved_path_it_was_started_by) {
  namespace fs = std::filesystem;
  const fs::path real = fs::canonical("/proc/self/exe");
  char dir[] = "/tmp/spawn-setup-macos-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::create_symlink(real, fs::path(dir) / "linked");
  started_as = std::string(dir) + "/./../" + fs::path(dir).filename().string() + "/linked";
  char path[4096];
  const size_t n = machine_id_spawn_own_executable(path, sizeof path);
  EXPECT_EQ(std::string(path, n), real.string());
  EXPECT_EQ(n, std::strlen(path));
  // Room for the path but not its NUL, and a path that cannot be resolved.
  EXPECT_EQ(machine_id_spawn_own_executable(path, real.string().size()), 0u);
  started_as = std::string(dir) + "/missing";
  EXPECT_EQ(machine_id_spawn_own_executable(path, sizeof path), 0u);
  fs::remove_all(dir);
}

}  // namespace
