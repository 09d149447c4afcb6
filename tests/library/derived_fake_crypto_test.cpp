// SPDX-License-Identifier: MIT
// The derived identifier with a recording crypto layer in place of the
// system's: the buffer the helper's identifier was read into is wiped, all
// of it, on every path (read, crypto failed, too long, not started); a
// failing HMAC gives machine_id_crypto_failed and an empty text.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fake_crypto.h"
#include "machine_id_caller.h"
#include "machine_id_derived.h"

namespace fs = std::filesystem;

namespace {

class derived_wipe : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/derived-wipe-XXXXXX";
    folder = mkdtemp(pattern);
    std::ofstream(folder / "jefe") << "#!/bin/sh\nprintf Jefe\n";
    fs::permissions(folder / "jefe", fs::perms::owner_all);
    fs::copy_file(PROBE, folder / "flood");
    crypto_script = {};
  }
  void TearDown() override { fs::remove_all(folder); }

  machine_id_status derive(const char* name, char* out) {
    return machine_id_query_derived((folder / name).c_str(), "app", 3, out,
                                    machine_id_derived_capacity, 10000);
  }

  fs::path folder;
};

// One wipe, of a buffer that holds any identifier (4,096 bytes and a NUL),
// left all zero.
void expect_one_whole_wipe() {
  ASSERT_EQ(crypto_script.wipes.size(), 1u);
  EXPECT_GE(crypto_script.wipes[0].size, 4097u);
  EXPECT_TRUE(crypto_script.wipes[0].zero_after);
}

TEST_F(derived_wipe, wipes_the_identifier_it_hashed) {
  char out[machine_id_derived_capacity];
  ASSERT_EQ(derive("jefe", out), machine_id_read);
  EXPECT_EQ(std::string(out), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  ASSERT_EQ(crypto_script.hmacs.size(), 1u);
  EXPECT_EQ(crypto_script.hmacs[0].key_text, "Jefe");
  EXPECT_EQ(crypto_script.hmacs[0].message, "app");
  expect_one_whole_wipe();
  EXPECT_EQ(crypto_script.wipes[0].bytes, crypto_script.hmacs[0].key);
  EXPECT_EQ(crypto_script.wipes[0].held, "Jefe");
}

TEST_F(derived_wipe, a_failing_hmac_is_a_crypto_failure_and_still_wipes) {
  crypto_script.fails = true;
  char out[machine_id_derived_capacity];
  EXPECT_EQ(derive("jefe", out), machine_id_crypto_failed);
  EXPECT_STREQ(out, "");
  expect_one_whole_wipe();
  EXPECT_EQ(crypto_script.wipes[0].held, "Jefe");
  EXPECT_STRNE(machine_id_status_text(machine_id_crypto_failed), "unknown status");
}

TEST_F(derived_wipe, wipes_what_a_helper_that_wrote_too_much_left) {
  char out[machine_id_derived_capacity];
  EXPECT_EQ(derive("flood", out), machine_id_too_long);
  EXPECT_TRUE(crypto_script.hmacs.empty());
  expect_one_whole_wipe();
  EXPECT_GT(crypto_script.wipes[0].nonzero_before, 4000u) << "the flood was not in the buffer";
}

TEST_F(derived_wipe, wipes_when_nothing_was_started) {
  char out[machine_id_derived_capacity];
  EXPECT_EQ(derive("no-such-helper", out), machine_id_not_started);
  EXPECT_TRUE(crypto_script.hmacs.empty());
  expect_one_whole_wipe();
}

}  // namespace
