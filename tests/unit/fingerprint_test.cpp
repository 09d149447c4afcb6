// SPDX-License-Identifier: MIT
#include "fingerprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "fake_cpuid.h"

namespace {

std::string fingerprint_of(fake_cpu& cpu) {
  fake_cpu_scope scope(cpu);
  testing::internal::CaptureStdout();
  print_cpu_fingerprint();
  return testing::internal::GetCapturedStdout();
}

// Every register names its leaf and position, so a swap or a skipped leaf shows.
TEST(fingerprint, writes_leaves_0_to_5_in_register_order_with_leaf_1_ebx_zeroed) {
  fake_cpu cpu;
  cpu.answer = [](std::uint32_t leaf, std::uint32_t) {
    return cpuid_registers{leaf * 10 + 1, leaf * 10 + 2, leaf * 10 + 3, leaf * 10 + 4};
  };
  EXPECT_EQ(fingerprint_of(cpu),
            "1234"
            "1101314"
            "21222324"
            "31323334"
            "41424344"
            "51525354");
}

TEST(fingerprint, asks_each_leaf_once_in_order_with_subleaf_one_below_it) {
  fake_cpu cpu;
  cpu.answer = [](std::uint32_t, std::uint32_t) { return cpuid_registers{}; };
  fingerprint_of(cpu);
  ASSERT_EQ(cpu.calls.size(), 6u);
  for (std::uint32_t leaf = 1; leaf <= 5; ++leaf) {
    EXPECT_EQ(cpu.calls[leaf].leaf, leaf);
    EXPECT_EQ(cpu.calls[leaf].subleaf, leaf - 1) << "leaf " << leaf;
  }
  EXPECT_EQ(cpu.calls[0].leaf, 0u);  // its sub-leaf is ignored by the processor
}

TEST(fingerprint, writes_registers_as_signed_decimals_without_separators) {
  fake_cpu cpu;
  cpu.answer = [](std::uint32_t leaf, std::uint32_t) {
    switch (leaf) {
      case 0:
        return cpuid_registers{0xffffffffu, 0x80000000u, 0x7fffffffu, 0u};
      case 1:
        return cpuid_registers{0x80000001u, 0xffffffffu, 1u, 10u};
      default:
        return cpuid_registers{};
    }
  };
  EXPECT_EQ(fingerprint_of(cpu),
            "-1-214748364821474836470"
            "-21474836470110"
            "0000"
            "0000"
            "0000"
            "0000");
}

// Real processors' answers, served by leaf and sub-leaf, must give the text
// recorded beside them.
struct recorded_cpu {
  std::map<std::pair<std::uint32_t, std::int64_t>, cpuid_registers> answers;  // sub-leaf -1: any
  std::string fingerprint;
};

recorded_cpu read_recorded_cpu(const std::filesystem::path& file) {
  recorded_cpu cpu;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::istringstream fields(line);
    std::string first, sub;
    fields >> first;
    if (first == "fingerprint") {
      fields >> cpu.fingerprint;
      continue;
    }
    cpuid_registers r{};
    fields >> sub >> std::hex >> r.eax >> r.ebx >> r.ecx >> r.edx;
    EXPECT_FALSE(fields.fail()) << file << ": " << line;
    const std::int64_t subleaf = sub == "*" ? -1 : std::stoll(sub);
    cpu.answers[{static_cast<std::uint32_t>(std::stoul(first)), subleaf}] = r;
  }
  return cpu;
}

class recorded_processor : public testing::TestWithParam<std::filesystem::path> {};

TEST_P(recorded_processor, gives_its_recorded_fingerprint) {
  const recorded_cpu recorded = read_recorded_cpu(GetParam());
  ASSERT_FALSE(recorded.fingerprint.empty()) << GetParam();
  fake_cpu cpu;
  cpu.answer = [&](std::uint32_t leaf, std::uint32_t subleaf) {
    for (const std::int64_t key : {std::int64_t{-1}, std::int64_t{subleaf}}) {
      const auto it = recorded.answers.find({leaf, key});
      if (it != recorded.answers.end()) {
        return it->second;
      }
    }
    ADD_FAILURE() << "not recorded: leaf " << leaf << " sub-leaf " << subleaf;
    return cpuid_registers{};
  };
  EXPECT_EQ(fingerprint_of(cpu), recorded.fingerprint);
}

std::vector<std::filesystem::path> recorded_files() {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(RECORDED_CPUID_DIR, error)) {
    if (entry.path().extension() == ".txt") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The hybrid pairs below are named; the rest are read from the folder.
TEST(recorded_processors, are_there) {
  EXPECT_FALSE(recorded_files().empty()) << "looked in " << RECORDED_CPUID_DIR;
}

// On a hybrid processor the two core types answer leaves 2, 4 and 5
// differently, so one machine has two fingerprints: a caller must pin the helper.
TEST(recorded_processors, hybrid_core_types_give_different_fingerprints) {
  const std::filesystem::path dir = RECORDED_CPUID_DIR;
  const std::pair<const char*, const char*> hybrids[] = {
      {"intel-core-i7-12700h-p-core.txt", "intel-core-i7-12700h-e-core.txt"},
      {"intel-core-ultra-7-155h-p-core.txt", "intel-core-ultra-7-155h-lp-e-core.txt"},
  };
  for (const auto& [performance, efficiency] : hybrids) {
    const std::string p = read_recorded_cpu(dir / performance).fingerprint;
    const std::string e = read_recorded_cpu(dir / efficiency).fingerprint;
    ASSERT_FALSE(p.empty() || e.empty()) << performance << ", " << efficiency;
    EXPECT_NE(p, e) << performance << " and " << efficiency;
  }
}

INSTANTIATE_TEST_SUITE_P(files, recorded_processor, testing::ValuesIn(recorded_files()),
                         [](const testing::TestParamInfo<std::filesystem::path>& info) {
                           std::string name = info.param.stem().string();
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
