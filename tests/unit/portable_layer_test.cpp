// SPDX-License-Identifier: MIT
// The portable platform layer used on hosts without I/O Kit and Foundation.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "host_id_sources.h"
#include "platform.h"

namespace {

class scratch_dir {
 public:
  scratch_dir() {
    char pattern[] = "/tmp/portable-layer-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~scratch_dir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// One source as the table lays it out on disk.
struct source {
  enum kind_t { absent, file, directory, unreadable } kind = absent;
  std::string content;
};
source text(const char* content) { return {source::file, content}; }
const source none{};
const source a_directory{source::directory, ""};
source unreadable(const char* content) { return {source::unreadable, content}; }

std::string lay_out(const scratch_dir& dir, const char* name, const source& s) {
  const std::string p = dir.path() + "/" + name;
  if (s.kind == source::directory) {
    mkdir(p.c_str(), 0700);
  } else if (s.kind != source::absent) {
    std::ofstream(p, std::ios::binary) << s.content;
    if (s.kind == source::unreadable) chmod(p.c_str(), 0);
  }
  return p;
}

// Runs read_host_uuid in a child without root's rights; false if that failed.
bool read_as_nobody(const host_id_sources& sources, char (&out)[uuid_text_length + 1],
                    bool& found) {
  constexpr uid_t nobody = 65534;
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
    const bool got = read_host_uuid(sources, out);
    if (got && write(fds[1], out, sizeof out) != static_cast<ssize_t>(sizeof out)) _exit(2);
    _exit(got ? 0 : 1);
  }
  close(fds[1]);
  const bool read_all = read(fds[0], out, sizeof out) == static_cast<ssize_t>(sizeof out);
  close(fds[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
  found = WEXITSTATUS(status) == 0;
  return WEXITSTATUS(status) < 2 && (!found || read_all);
}

struct source_case {
  const char* name;
  source machine_id, dbus_machine_id, product_uuid;
  const char* expected;  // nullptr: no identifier
  friend void PrintTo(const source_case& c, std::ostream* os) { *os << c.name; }
};

class host_uuid : public testing::TestWithParam<source_case> {};

TEST_P(host_uuid, comes_from_the_first_source_that_holds_a_real_one) {
  const source_case& t = GetParam();
  const bool has_unreadable = t.machine_id.kind == source::unreadable ||
                              t.dbus_machine_id.kind == source::unreadable ||
                              t.product_uuid.kind == source::unreadable;
  scratch_dir dir;
  const std::string machine_id = lay_out(dir, "machine-id", t.machine_id);
  const std::string dbus = lay_out(dir, "dbus-machine-id", t.dbus_machine_id);
  const std::string dmi = lay_out(dir, "product_uuid", t.product_uuid);
  const host_id_sources sources{machine_id.c_str(), dbus.c_str(), dmi.c_str()};
  char out[uuid_text_length + 1];
  std::memset(out, '?', sizeof out);
  bool found;
  if (has_unreadable && geteuid() == 0) {
    // Root reads a file of mode 0: read as the user who has no rights to it.
    chmod(dir.path().c_str(), 0755);
    ASSERT_TRUE(read_as_nobody(sources, out, found));
  } else {
    found = read_host_uuid(sources, out);
  }
  ASSERT_EQ(found, t.expected != nullptr);
  if (found) EXPECT_STREQ(out, t.expected);
}

constexpr const char* id = "a1b2c3d4e5f64a7b8c9d0e1f2a3b4c5d\n";
constexpr const char* id_as_uuid = "A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D";
constexpr const char* dbus_id = "0123456789abcdef0123456789ABCDEF\n";
constexpr const char* dbus_as_uuid = "01234567-89AB-CDEF-0123-456789ABCDEF";
constexpr const char* dmi = "4c4c4544-0042-3510-8052-b4c04f4e4d32\n";
constexpr const char* dmi_as_uuid = "4C4C4544-0042-3510-8052-B4C04F4E4D32";

INSTANTIATE_TEST_SUITE_P(
    cases, host_uuid,
    testing::Values(
        // Each source alone, and the order when several are there.
        source_case{"machine_id_alone", text(id), none, none, id_as_uuid},
        source_case{"dbus_alone", none, text(dbus_id), none, dbus_as_uuid},
        source_case{"dmi_alone", none, none, text(dmi), dmi_as_uuid},
        source_case{"machine_id_before_the_others", text(id), text(dbus_id), text(dmi), id_as_uuid},
        source_case{"dbus_before_dmi", none, text(dbus_id), text(dmi), dbus_as_uuid},
        source_case{"none_at_all", none, none, none, nullptr},
        // Placeholders in each source fall through to the next.
        source_case{"machine_id_empty", text(""), text(dbus_id), none, dbus_as_uuid},
        source_case{"machine_id_uninitialized", text("uninitialized\n"), text(dbus_id), none,
                    dbus_as_uuid},
        source_case{"machine_id_all_zero", text("00000000000000000000000000000000\n"), none,
                    text(dmi), dmi_as_uuid},
        source_case{"machine_id_all_f", text("ffffffffffffffffffffffffffffffff"), text(dbus_id),
                    none, dbus_as_uuid},
        source_case{"dbus_all_zero", none, text("00000000000000000000000000000000\n"), text(dmi),
                    dmi_as_uuid},
        source_case{"dbus_uninitialized", none, text("uninitialized\n"), text(dmi), dmi_as_uuid},
        source_case{"dmi_all_zero", none, none, text("00000000-0000-0000-0000-000000000000\n"),
                    nullptr},
        source_case{"dmi_all_f", none, none, text("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF\n"),
                    nullptr},
        source_case{"every_source_a_placeholder", text("uninitialized\n"), text(""),
                    text("00000000-0000-0000-0000-000000000000\n"), nullptr},
        // Unreadable sources are missing ones.
        source_case{"machine_id_a_directory", a_directory, text(dbus_id), none, dbus_as_uuid},
        source_case{"dmi_a_directory", none, none, a_directory, nullptr},
        source_case{"dmi_unreadable", text("uninitialized\n"), none, unreadable(dmi), nullptr},
        source_case{"machine_id_unreadable", unreadable(id), none, text(dmi), dmi_as_uuid},
        // Form: upper-cased, one line ending allowed, nothing else.
        source_case{"dmi_without_line_ending", none, none,
                    text("4C4C4544-0042-3510-8052-B4C04F4E4D32"), dmi_as_uuid},
        source_case{"machine_id_without_line_ending", text("a1b2c3d4e5f64a7b8c9d0e1f2a3b4c5d"),
                    none, none, id_as_uuid},
        source_case{"dmi_dash_misplaced", none, none,
                    text("4c4c454-40042-3510-8052-b4c04f4e4d32\n"), nullptr},
        source_case{"dmi_not_hex", none, none, text("4c4c4544-0042-3510-8052-b4c04f4e4dzz\n"),
                    nullptr},
        source_case{"dmi_with_more_after", none, none,
                    text("4c4c4544-0042-3510-8052-b4c04f4e4d32\nX"), nullptr},
        source_case{"machine_id_short", text("a1b2c3d4e5f64a7b8c9d0e1f2a3b4c5\n"), none, none,
                    nullptr},
        source_case{"machine_id_long", text("a1b2c3d4e5f64a7b8c9d0e1f2a3b4c5d4\n"), none, none,
                    nullptr},
        source_case{"machine_id_dashed", text("A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D\n"), none, none,
                    nullptr},
        source_case{"machine_id_not_hex", text("a1b2c3d4e5f64a7b8c9d0e1f2a3b4c5g\n"), none, none,
                    nullptr},
        source_case{"machine_id_two_lines", text("a1b2c3d4e5f64a7b8c9d0e1f2a3b4c5d\n\n"), none,
                    none, nullptr},
        source_case{"machine_id_one_byte_more", text("a1b2c3d4e5f64a7b8c9d0e1f2a3b4c5dX"), none,
                    none, nullptr}),
    [](const testing::TestParamInfo<source_case>& info) { return std::string(info.param.name); });

TEST(portable_registry, serves_only_the_root_entry_and_counts_its_references) {
  EXPECT_EQ(io_registry_entry_from_path("IOService:/x"), no_registry_entry);
  EXPECT_EQ(io_registry_entry_from_path("IODeviceTree:/"), no_registry_entry);
  const registry_entry root = io_registry_entry_from_path("IOService:/");
  ASSERT_NE(root, no_registry_entry);
  char buffer[property_capacity];
  uint32_t size = property_capacity;
  EXPECT_NE(io_registry_entry_get_property(root, "IOPlatformSerialNumber", buffer, &size),
            kern_success);
  EXPECT_EQ(io_object_release(root), kern_success);
  EXPECT_NE(io_object_release(root), kern_success) << "released twice";
  EXPECT_NE(io_registry_entry_get_property(root, "IOPlatformUUID", buffer, &size), kern_success)
      << "read after release";
}

TEST(portable_registry, refuses_a_buffer_too_small_for_the_value_and_its_nul) {
  const registry_entry root = io_registry_entry_from_path("IOService:/");
  char buffer[property_capacity];
  uint32_t size = property_capacity;
  if (io_registry_entry_get_property(root, "IOPlatformUUID", buffer, &size) == kern_success) {
    EXPECT_EQ(size, uuid_text_length + 1);
    EXPECT_EQ(std::strlen(buffer), uuid_text_length);
    size = uuid_text_length;
    EXPECT_NE(io_registry_entry_get_property(root, "IOPlatformUUID", buffer, &size), kern_success);
  }
  io_object_release(root);
}

TEST(portable_strings, hold_their_own_copy_until_the_pool_ends) {
  const pool_ref pool = autorelease_pool_create();
  ASSERT_NE(pool, nullptr);
  char text[] = "ABC-123";
  const string_ref s = ns_string_with_ascii(text);
  ASSERT_NE(s, nullptr);
  text[0] = 'X';
  EXPECT_STREQ(ns_string_utf8(s), "ABC-123");
  autorelease_pool_release(pool);
  EXPECT_EQ(ns_string_utf8(s), nullptr) << "text outlived its pool";
}

TEST(portable_strings, refuse_bytes_above_127_and_need_a_pool) {
  EXPECT_EQ(ns_string_with_ascii("ABC"), nullptr) << "no pool in force";
  const pool_ref pool = autorelease_pool_create();
  EXPECT_EQ(ns_string_with_ascii("caf\xC3\xA9"), nullptr);
  EXPECT_EQ(ns_string_with_ascii("\x80"), nullptr);
  const std::string longest(property_capacity - 1, 'a');
  const string_ref s = ns_string_with_ascii(longest.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ns_string_utf8(s), longest);
  autorelease_pool_release(pool);
}

}  // namespace
