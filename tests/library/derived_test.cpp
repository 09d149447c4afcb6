// SPDX-License-Identifier: MIT
// The derived identifier in the caller's process, with the system's crypto:
// a helper that writes RFC 4231's second key gives that case's HMAC (and not
// the one with key and message swapped); the query's statuses come through
// with an empty text; the arguments the derived call adds are checked.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "machine_id_caller.h"
#include "machine_id_derived.h"

namespace fs = std::filesystem;

namespace {

class derived : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/derived-test-XXXXXX";
    folder = mkdtemp(pattern);
    // A helper whose identifier is a known HMAC key.
    std::ofstream(folder / "jefe") << "#!/bin/sh\nprintf Jefe\n";
    fs::permissions(folder / "jefe", fs::perms::owner_all);
    for (const char* name : {"silent", "flood", "exit3"}) fs::copy_file(PROBE, folder / name);
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string path(const char* name) const { return (folder / name).string(); }

  fs::path folder;
};

const std::string rfc4231_case2 =
    "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843";
const std::string rfc4231_case2_swapped =
    "32dc8d946def0419c52253481d2c9340a54273346c4dd2e4047184d676b0e11d";

TEST_F(derived, is_keyed_by_the_identifier_over_the_application_id) {
  const std::string app = "what do ya want for nothing?";
  char out[machine_id_derived_capacity];
  ASSERT_EQ(machine_id_query_derived(path("jefe").c_str(), app.data(), app.size(), out, sizeof out,
                                     10000),
            machine_id_read);
  EXPECT_EQ(out, rfc4231_case2);
  EXPECT_NE(out, rfc4231_case2_swapped);
}

TEST_F(derived, takes_an_empty_application_id_with_or_without_a_pointer) {
  const std::string empty_app = "923598ca6d64af2a5dba79dcd021a8a0fe5c5f557519adaaf0ad532d4506dd30";
  char out[machine_id_derived_capacity];
  ASSERT_EQ(machine_id_query_derived(path("jefe").c_str(), nullptr, 0, out, sizeof out, 10000),
            machine_id_read);
  EXPECT_EQ(out, empty_app);
  ASSERT_EQ(machine_id_query_derived(path("jefe").c_str(), "x", 0, out, sizeof out, 10000),
            machine_id_read);
  EXPECT_EQ(out, empty_app);
}

TEST_F(derived, passes_the_query_statuses_on_with_an_empty_text) {
  const struct {
    const char* helper;
    uint32_t timeout_ms;
    machine_id_status status;
  } cases[] = {
      {"silent", 10000, machine_id_refused}, {"no-such-helper", 10000, machine_id_not_started},
      {"jefe", 0, machine_id_timed_out},     {"flood", 10000, machine_id_too_long},
      {"exit3", 10000, machine_id_failed},
  };
  for (const auto& c : cases) {
    char out[machine_id_derived_capacity + 8];
    std::fill(std::begin(out), std::end(out), '?');
    EXPECT_EQ(
        machine_id_query_derived(path(c.helper).c_str(), "app", 3, out, sizeof out, c.timeout_ms),
        c.status)
        << c.helper;
    EXPECT_STREQ(out, "") << c.helper;
  }
}

// A key the library refuses (a band of [-2^11, 2^11)), or none, by every
// keyed form: its own status, after a bad argument, before a timeout of 0.
TEST_F(derived, a_refused_key_is_a_bad_key_after_a_bad_argument) {
  const machine_id_key narrow = {0, 524288, 0, 1};
  const std::string jefe = path("jefe");
  for (const machine_id_key* key : {&narrow, static_cast<const machine_id_key*>(nullptr)}) {
    char out[machine_id_derived_capacity] = "?";
    EXPECT_EQ(machine_id_query_derived_keyed(key, jefe.c_str(), "app", 3, out, sizeof out, 0),
              machine_id_bad_key);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(machine_id_query_derived_beside_module_keyed(key, jefe.c_str(), "app", 3, out,
                                                           sizeof out, 10000),
              machine_id_bad_key);
    EXPECT_EQ(machine_id_query_derived_keyed(key, jefe.c_str(), nullptr, 3, out, sizeof out, 10000),
              machine_id_bad_argument);
  }
}

TEST_F(derived, refuses_what_it_cannot_use_and_starts_nothing) {
  const std::string jefe = path("jefe");
  char out[machine_id_derived_capacity];
  const struct {
    const char* helper;
    const void* app;
    size_t app_size;
    char* out;
    size_t capacity;
  } cases[] = {
      {jefe.c_str(), "app", 3, out, machine_id_derived_capacity - 1},
      {jefe.c_str(), nullptr, 3, out, sizeof out},
      {jefe.c_str(), "app", 3, nullptr, sizeof out},
      {nullptr, "app", 3, out, sizeof out},
      {"", "app", 3, out, sizeof out},
  };
  for (const auto& c : cases) {
    out[0] = '?';
    EXPECT_EQ(machine_id_query_derived(c.helper, c.app, c.app_size, c.out, c.capacity, 10000),
              machine_id_bad_argument);
    if (c.out != nullptr) EXPECT_EQ(out[0], '\0');
  }
}

}  // namespace
