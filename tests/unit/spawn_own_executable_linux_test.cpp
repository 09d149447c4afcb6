// SPDX-License-Identifier: MIT
// The Linux spawn's path of the calling program (caller/spawn_setup_linux.c):
// it fits only with room for its NUL, and nothing past the room is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

extern "C" {
#include "spawn_setup.h"
}

namespace {

TEST(own_executable, fits_only_with_room_for_its_nul_and_writes_nothing_past_the_room) {
  char link[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", link, sizeof link);
  ASSERT_GT(length, 0);
  const size_t n = static_cast<size_t>(length);
  const std::string expected(link, n);
  const struct {
    size_t capacity, returned;
  } cases[] = {{n - 1, 0}, {n, 0}, {n + 1, n}};
  for (const auto& t : cases) {
    std::string room(t.capacity + 8, '#');
    EXPECT_EQ(machine_id_spawn_own_executable(room.data(), t.capacity), t.returned) << t.capacity;
    EXPECT_EQ(room.substr(t.capacity), std::string(8, '#'))
        << t.capacity << ": written past the room";
    if (t.returned != 0) EXPECT_EQ(std::string(room.c_str()), expected);
  }
}

}  // namespace
