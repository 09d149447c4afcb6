// SPDX-License-Identifier: MIT
// Starts a built tool the way its caller does, with an argument vector, and
// checks stdout byte for byte, stderr empty and exit status 0. One table
// serves every build: the native programs and the .exe under an emulator.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "handshake.h"
#include "handshake_reference.h"
#include "reference_identifiers.h"
#include "run_program.h"

namespace {

struct options {
  std::vector<std::string> command;  // emulator (if any) and tool
  int form = 0;                      // 32 or 64
  handshake_constants constants = built_in_handshake;
  std::string identifier;  // "cpu", "uuid", or "text:" and the identifier itself
  std::string native;      // native build of the same tool, to compare with
};

options opts;

bool parse_options(int argc, char** argv) {
  std::string tool, emulator;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&](const char* flag) -> std::optional<std::string> {
      const std::string prefix = std::string(flag) + "=";
      if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
      return std::nullopt;
    };
    if (auto v = value("--tool"))
      tool = *v;
    else if (auto v = value("--emulator"))
      emulator = *v;
    else if (auto v = value("--form"))
      opts.form = std::stoi(*v);
    else if (auto v = value("--identifier"))
      opts.identifier = *v;
    else if (auto v = value("--native"))
      opts.native = *v;
    else if (auto v = value("--constants")) {
      std::istringstream in(*v);
      char comma;
      in >> opts.constants.first_mask >> comma >> opts.constants.multiplier >> comma >>
          opts.constants.second_mask >> comma >> opts.constants.addend;
      if (in.fail()) return false;
    }
  }
  if (!emulator.empty()) opts.command.push_back(emulator);
  // Some cases start the tool from another folder.
  opts.command.push_back(tool.empty() ? tool : std::filesystem::absolute(tool).string());
  return !tool.empty() && (opts.form == 32 || opts.form == 64) &&
         (opts.identifier == "cpu" || opts.identifier == "uuid" ||
          opts.identifier.rfind("text:", 0) == 0);
}

const std::string& identifier() {
  static const std::string text = opts.identifier == "cpu"    ? reference_fingerprint()
                                  : opts.identifier == "uuid" ? reference_platform_uuid()
                                                              : opts.identifier.substr(5);
  return text;
}

// The one response the tool under test accepts for a challenge, if any.
std::optional<std::int32_t> accepted_response(std::int32_t challenge) {
  const __int128 exact = exact_response(challenge, opts.constants);
  if (opts.form == 64 && !fits_int32(exact)) return std::nullopt;
  return low_32_bits(exact);
}

std::string text(std::int64_t n) { return std::to_string(n); }

// A folder holding files that "*" and "?" match, for as long as the runner lives.
struct folder_of_files {
  std::string path;
  folder_of_files() {
    char pattern[] = "/tmp/caller-test-files-XXXXXX";
    path = mkdtemp(pattern) != nullptr ? pattern : "/nonexistent";
    for (const char* name : {"1", "2", "a"}) std::ofstream(path + "/" + name) << "7\n";
  }
  ~folder_of_files() { std::filesystem::remove_all(path); }
};

const std::string& files_to_match() {
  static const folder_of_files folder;
  return folder.path;
}

struct caller_case {
  std::string name;
  std::vector<std::string> args;
  bool accepted;
  spawn_setup setup{};
  friend void PrintTo(const caller_case& c, std::ostream* os) { *os << c.name; }
};

std::vector<caller_case> handshake_cases() {
  const std::int32_t c = 1234, negative = -4321, beyond = 1 << 30;
  const std::int32_t r = *accepted_response(c);
  const std::int32_t r_negative = *accepted_response(negative);
  const std::int32_t r_zero = *accepted_response(0);
  const std::int32_t wrapped = low_32_bits(exact_response(beyond, opts.constants));
  const std::int32_t wrapped_below = low_32_bits(exact_response(-beyond, opts.constants));
  const bool wraps_accepted = opts.form == 32;
  return {
      {"no_arguments", {}, false},
      {"one_argument", {text(c)}, false},
      {"three_arguments_after_a_correct_pair", {text(c), text(r), "0"}, false},
      {"four_arguments_after_a_correct_pair", {text(c), text(r), text(c), text(r)}, false},
      {"correct_pair", {text(c), text(r)}, true},
      {"response_one_above", {text(c), text(std::int64_t{r} + 1)}, false},
      {"response_one_below", {text(c), text(std::int64_t{r} - 1)}, false},
      {"swapped_pair", {text(r), text(c)}, false},
      {"leading_blanks", {"  \t" + text(c), " " + text(r)}, true},
      {"plus_sign", {"+" + text(c), "+" + text(r)}, true},
      {"trailing_characters", {text(c) + "xyz", text(r) + " 12"}, true},
      {"leading_zeros", {"000" + text(c), "0000" + text(r)}, true},
      {"empty_challenge_reads_as_zero", {"", text(r_zero)}, true},
      {"letter_challenge_reads_as_zero", {"abc", text(r_zero)}, true},
      {"hex_challenge_reads_as_zero", {"0x4d2", text(r_zero)}, true},
      {"letter_response_reads_as_zero", {text(c), "abc"}, r == 0},
      {"negative_challenge", {text(negative), text(r_negative)}, true},
      {"beyond_32_bits_wrapped_response", {text(beyond), text(wrapped)}, wraps_accepted},
      {"beyond_32_bits_below_wrapped_response",
       {text(-beyond), text(wrapped_below)},
       wraps_accepted},
  };
}

class caller : public testing::TestWithParam<caller_case> {};

TEST_P(caller, writes_the_identifier_only_after_an_accepted_handshake) {
  const caller_case& t = GetParam();
  std::vector<std::string> argv = opts.command;
  argv.insert(argv.end(), t.args.begin(), t.args.end());
  const spawn_result run = spawn_and_wait(argv, t.setup);
  EXPECT_EQ(describe_status(run.wait_status), "exit status 0");
  EXPECT_EQ(run.err, "");
  if (t.setup.out == stdout_to::pipe || t.setup.out == stdout_to::file) {
    EXPECT_EQ(run.out, t.accepted ? identifier() : "");
  }
}

std::string case_name(const testing::TestParamInfo<caller_case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(handshake, caller, testing::ValuesIn(handshake_cases()), case_name);

// Hostile and malformed command lines: refused or accepted as atoi reads
// them, never more, and always silent with status 0.
std::vector<caller_case> bad_input_cases() {
  const std::string c = "1234", r = text(*accepted_response(1234));
  const std::string r_zero = text(*accepted_response(0));
  // Linux takes 128 KiB per argument, NUL included; a Windows command line,
  // all arguments together, 32,767 characters.
  const std::string& tool = opts.command.back();
  const bool windows = tool.size() > 4 && tool.compare(tool.size() - 4, 4, ".exe") == 0;
  const std::size_t limit = windows ? 10000 : 128 * 1024 - 1;
  const std::size_t filler_count = windows ? 3 : 15;

  std::vector<caller_case> cases;
  // Counts 0 to 2 and 4 are handshake cases already.
  const std::vector<std::string> pair_and_more{c, r, c, r, c, r, c, r};
  for (const std::size_t n : {3, 5, 6, 7, 8}) {
    cases.push_back({"argument_count_" + std::to_string(n),
                     {pair_and_more.begin(), pair_and_more.begin() + static_cast<long>(n)},
                     false});
  }
  // In a folder where they match files, wildcards stay single arguments.
  const spawn_setup among_files{stdout_to::pipe, false, files_to_match()};
  cases.push_back({"star_among_files_reads_as_zero", {"*", r_zero}, true, among_files});
  cases.push_back({"question_mark_among_files_reads_as_zero", {"?", r_zero}, true, among_files});
  const std::vector<caller_case> more{
      {"leading_blanks_at_the_argument_limit", {std::string(limit - c.size(), ' ') + c, r}, true},
      {"trailing_text_at_the_argument_limit",
       {c, r + "x" + std::string(limit - r.size() - 1, '9')},
       true},
      {"digits_at_the_argument_limit", {std::string(limit, '7'), r}, false},
      {"arguments_filling_the_system_limit",
       std::vector<std::string>(filler_count, std::string(limit, 'a')), false},
      {"high_bytes_before_the_number", {"\xff\xfe" + c, r}, r == r_zero},
      {"high_bytes_after_the_number", {c + "\xc3\xa9\xff", r + "\x80"}, true},
      {"control_character_before_the_number", {"\x01" + c, r}, r == r_zero},
      {"all_white_space_before_the_number", {"\n\v\f\r\t " + c, r}, true},
      {"escape_sequence_after_the_response", {c, r + "\x1b[31m"}, true},
      {"delete_and_high_byte_alone", {"\x7f", "\x80"}, r_zero == "0"},
      {"challenge_beyond_64_bits", {"99999999999999999999", r}, false},
      {"negative_challenge_beyond_64_bits", {"-99999999999999999999", r}, false},
      {"response_beyond_32_bits", {c, "99999999999"}, false},
      {"thousand_leading_zeros", {std::string(1000, '0') + c, std::string(1000, '0') + r}, true},
      {"minus_zero_challenge", {"-0", r_zero}, true},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

INSTANTIATE_TEST_SUITE_P(bad_input, caller, testing::ValuesIn(bad_input_cases()), case_name);

// Where the output goes: a file holds exactly the identifier; where it cannot
// go, the tool still ends quietly with status 0.
std::vector<caller_case> output_fault_cases() {
  const std::vector<std::string> pair{"1234", text(*accepted_response(1234))};
  const auto on = [&](const char* name, spawn_setup setup) {
    return caller_case{name, pair, true, setup};
  };
  return {
      on("stdout_regular_file", {stdout_to::file, false}),
      {"stdout_regular_file_refused",
       {pair[0], text(std::stoll(pair[1]) + 1)},
       false,
       {stdout_to::file, false}},
      on("stdout_closed", {stdout_to::closed, false}),
      on("stdout_reader_gone", {stdout_to::gone_reader, false}),
      on("stdout_full_device", {stdout_to::full_device, false}),
      on("stderr_closed", {stdout_to::pipe, true}),
  };
}

INSTANTIATE_TEST_SUITE_P(output, caller, testing::ValuesIn(output_fault_cases()), case_name);

// The same accepted call from the native build must give the same bytes.
TEST(same_as_native, accepted_output_equals_the_native_programs) {
  if (opts.native.empty()) GTEST_SKIP() << "no --native given";
  const std::string c = "1234", r = text(*accepted_response(1234));
  const spawn_result native = spawn_and_wait({opts.native, c, r});
  std::vector<std::string> argv = opts.command;
  argv.insert(argv.end(), {c, r});
  const spawn_result here = spawn_and_wait(argv);
  EXPECT_EQ(here.out, native.out);
  EXPECT_EQ(here.out, identifier());
  EXPECT_FALSE(here.out.empty());
}

}  // namespace

int main(int argc, char** argv) {
  if (!parse_options(argc, argv)) {
    std::cerr << "usage: " << argv[0]
              << " --tool=PATH --form=32|64 --identifier=cpu|uuid|text:ID [--emulator=PATH]"
                 " [--constants=FM,MUL,SM,ADD] [--native=PATH] [gtest flags]\n";
    return 2;
  }
  pin_to_one_processor();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
