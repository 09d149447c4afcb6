// SPDX-License-Identifier: MIT
// Worked examples of the response formula, each worked out by hand (in
// arbitrary precision, outside this project) and written down as a number:
// the helpers' two forms and the callers' header must give these, so an
// error shared by the formula and a wider restatement of it still shows.
// The callers' header is built here with the example key (keys/example).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "handshake.h"
#include "machine_id_caller.h"

namespace {

constexpr handshake_constants smallest{0u, 1u, 0u, 1u};    // 2c + 1
constexpr handshake_constants addend_two{0u, 1u, 0u, 2u};  // 2c + 2: reaches INT32_MIN
constexpr handshake_constants example{23130u, 26573u, 12822001u, 123577u};
constexpr handshake_constants mixed{0x5a5a5a5au, 0x0001f3a7u, 0x13572468u, 0x7654321u};
constexpr handshake_constants largest{0x7fffffffu, 0x7fffffffu, 0x7fffffffu, 0x7fffffffu};

// The header is built with the example key: the rows of that key test it too.
static_assert(MACHINE_ID_FIRST_MASK == 23130u && MACHINE_ID_MULTIPLIER == 26573u &&
              MACHINE_ID_SECOND_MASK == 12822001u && MACHINE_ID_ADDEND == 123577u);

struct known_answer {
  const handshake_constants* k;
  std::int32_t challenge;
  std::int64_t exact;     // the formula's value, what the 64-bit form computes
  std::int32_t response;  // its low 32 bits as a signed value: cpu-fingerprint's answer
  bool agreed;            // exact fits 32 bits: platform-uuid accepts a response at all
};

// clang-format off
constexpr known_answer answers[] = {
    {&smallest, 0, 1, 1, true},
    {&smallest, -1, -1, -1, true},
    {&smallest, -77777, -155553, -155553, true},
    {&smallest, 1073741823, 2147483647, 2147483647, true},          // INT32_MAX exactly
    {&smallest, 1073741824, 2147483649, -2147483647, false},        // one step past it
    {&smallest, -1073741824, -2147483647, -2147483647, true},
    {&smallest, -1073741825, -2147483649, 2147483647, false},
    {&smallest, 2147483647, 4294967295, -1, false},
    {&smallest, -2147483647 - 1, -4294967295, 1, false},
    {&addend_two, -1073741825, -2147483647 - 1, -2147483647 - 1, true},  // INT32_MIN exactly
    {&addend_two, -1073741826, -2147483650, 2147483646, false},
    {&addend_two, 1073741822, 2147483646, 2147483646, true},
    {&addend_two, 1073741823, 2147483648, -2147483647 - 1, false},
    {&example, 0, 610474140, 610474140, true},
    {&example, 1, 610481384, 610481384, true},
    {&example, -1, -610234232, -610234232, true},
    {&example, 1234, 647607972, 647607972, true},
    {&example, 65535, 1139576968, 1139576968, true},
    {&example, -65536, -1139337060, -1139337060, true},
    {&example, -77777, -2545219032, 1749748264, false},
    {&example, 1073741824, 28534225705116, -1537009508, false},
    {&example, 2147483647, 57066620227720, -610234232, false},
    {&example, -2147483647 - 1, -57066619987812, 610474140, false},
    {&mixed, 0, 193896898280959, 599703039, false},
    {&mixed, -1, -193896648946453, -350368533, false},
    {&mixed, 1234, 193896496180931, 197603011, false},
    {&mixed, -65536, -193899149607425, 1443937791, false},
    {&mixed, 2147483647, 80792279436523, -350368533, false},
    {&largest, 0, 4611686018427387901, -3, false},
    {&largest, 1, 4611686016279904253, 2147483645, false},
    {&largest, -1, -4611686011984936963, 2147483645, false},
    {&largest, 65535, 4611545283086516221, 2147483645, false},
    {&largest, 2147483647, 6442450941, 2147483645, false},
    {&largest, -2147483647 - 1, -3, -3, true},
};
// clang-format on

std::string row(const known_answer& t) {
  return "key " + std::to_string(t.k->first_mask) + "," + std::to_string(t.k->multiplier) + "," +
         std::to_string(t.k->second_mask) + "," + std::to_string(t.k->addend) + " challenge " +
         std::to_string(t.challenge);
}

// A helper's check of the argument vector "tool challenge response".
template <typename Form>
bool accepts(const known_answer& t, std::int64_t response) {
  const std::string challenge = std::to_string(t.challenge);
  const std::string text = std::to_string(response);
  char* argv[] = {const_cast<char*>("tool"), const_cast<char*>(challenge.c_str()),
                  const_cast<char*>(text.c_str()), nullptr};
  return verify_handshake<Form>(3, argv, *t.k);
}

TEST(known_answers, each_form_computes_the_worked_value) {
  for (const known_answer& t : answers) {
    EXPECT_EQ(expected_response<std::int64_t>(t.challenge, *t.k), t.exact) << row(t);
    EXPECT_EQ(expected_response<std::int32_t>(t.challenge, *t.k), t.response) << row(t);
  }
}

// cpu-fingerprint takes the low 32 bits whatever the exact value;
// platform-uuid takes them only when they are the exact value, and refuses
// every response for a challenge whose exact value does not fit.
TEST(known_answers, each_form_accepts_its_answer_and_the_64_bit_form_refuses_out_of_range) {
  for (const known_answer& t : answers) {
    EXPECT_TRUE(accepts<std::int32_t>(t, t.response)) << row(t);
    EXPECT_EQ(accepts<std::int64_t>(t, t.response), t.agreed) << row(t);
    for (const std::int64_t off : {-1, 1}) {
      const std::int64_t near = std::int64_t{t.response} + off;
      if (near < INT32_MIN || near > INT32_MAX) continue;
      EXPECT_FALSE(accepts<std::int32_t>(t, near)) << row(t) << " off by " << off;
      EXPECT_FALSE(accepts<std::int64_t>(t, near)) << row(t) << " off by " << off;
    }
  }
}

TEST(known_answers, the_callers_header_gives_the_worked_response) {
  int rows = 0;
  for (const known_answer& t : answers) {
    if (t.k != &example) continue;
    ++rows;
    EXPECT_EQ(machine_id_exact_response(t.challenge), t.exact) << row(t);
    EXPECT_EQ(machine_id_response(t.challenge), t.response) << row(t);
    EXPECT_EQ(machine_id_challenge_agreed(t.challenge) != 0, t.agreed) << row(t);
  }
  EXPECT_GT(rows, 0);
}

}  // namespace
