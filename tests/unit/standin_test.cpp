// The stand-in platform layer used on hosts without I/O Kit and Foundation.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "platform.h"
#include "standin_sources.h"

namespace {

class scratch_dir {
 public:
  scratch_dir() {
    char pattern[] = "/tmp/standin-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~scratch_dir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string file(const char* name, const std::optional<std::string>& content) const {
    const std::string p = path_ + "/" + name;
    if (content) std::ofstream(p, std::ios::binary) << *content;
    return p;
  }

 private:
  std::string path_;
};

struct source_case {
  const char* name;
  std::optional<std::string> dmi, machine_id;  // nullopt: no such file
  const char* expected;                        // nullptr: no identifier
  friend void PrintTo(const source_case& c, std::ostream* os) { *os << c.name; }
};

class host_uuid : public testing::TestWithParam<source_case> {};

TEST_P(host_uuid, comes_from_the_first_source_that_holds_one) {
  const source_case& t = GetParam();
  scratch_dir dir;
  char out[uuid_text_length + 1];
  std::memset(out, '?', sizeof out);
  const bool found = read_host_uuid(dir.file("product_uuid", t.dmi).c_str(),
                                    dir.file("machine-id", t.machine_id).c_str(), out);
  ASSERT_EQ(found, t.expected != nullptr);
  if (found) EXPECT_STREQ(out, t.expected);
}

constexpr const char* id = "3d1219c7c4c5404aaa1f6d2a48adfda4\n";
constexpr const char* id_as_uuid = "3D1219C7-C4C5-404A-AA1F-6D2A48ADFDA4";

INSTANTIATE_TEST_SUITE_P(
    cases, host_uuid,
    testing::Values(
        source_case{"dmi_upper_cased", "4c4c4544-0042-3510-8052-b4c04f4e4d32\n", id,
                    "4C4C4544-0042-3510-8052-B4C04F4E4D32"},
        source_case{"dmi_without_line_ending", "4C4C4544-0042-3510-8052-B4C04F4E4D32", std::nullopt,
                    "4C4C4544-0042-3510-8052-B4C04F4E4D32"},
        source_case{"no_dmi_machine_id", std::nullopt, id, id_as_uuid},
        source_case{"dmi_dash_misplaced", "4c4c454-40042-3510-8052-b4c04f4e4d32\n", id, id_as_uuid},
        source_case{"dmi_not_hex", "4c4c4544-0042-3510-8052-b4c04f4e4dzz\n", id, id_as_uuid},
        source_case{"dmi_with_more_after", "4c4c4544-0042-3510-8052-b4c04f4e4d32\nX", id,
                    id_as_uuid},
        source_case{"dmi_empty", "", id, id_as_uuid},
        source_case{"machine_id_without_line_ending", std::nullopt,
                    "3d1219c7c4c5404aaa1f6d2a48adfda4", id_as_uuid},
        source_case{"machine_id_short", std::nullopt, "3d1219c7c4c5404aaa1f6d2a48adfda\n", nullptr},
        source_case{"machine_id_long", std::nullopt, "3d1219c7c4c5404aaa1f6d2a48adfda44\n",
                    nullptr},
        source_case{"machine_id_not_hex", std::nullopt, "3d1219c7c4c5404aaa1f6d2a48adfdag\n",
                    nullptr},
        source_case{"machine_id_two_lines", std::nullopt, "3d1219c7c4c5404aaa1f6d2a48adfda4\n\n",
                    nullptr},
        source_case{"neither", std::nullopt, std::nullopt, nullptr}),
    [](const testing::TestParamInfo<source_case>& info) { return std::string(info.param.name); });

TEST(standin_registry, serves_only_the_root_entry_and_counts_its_references) {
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

TEST(standin_registry, refuses_a_buffer_too_small_for_the_value_and_its_nul) {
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

TEST(standin_strings, hold_their_own_copy_until_the_pool_ends) {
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

TEST(standin_strings, refuse_bytes_above_127_and_need_a_pool) {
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
