// SPDX-License-Identifier: MIT
#include "reference_identifiers.h"

#include <cpuid.h>
#include <sched.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>

void pin_to_one_processor() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
    throw std::runtime_error("sched_getaffinity");
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      if (sched_setaffinity(0, sizeof one, &one) != 0)
        throw std::runtime_error("sched_setaffinity");
      return;
    }
  }
}

std::string reference_fingerprint() {
  std::string text;
  for (unsigned leaf = 0; leaf <= 5; ++leaf) {
    unsigned r[4];
    __cpuid_count(leaf, leaf == 0 ? 0 : leaf - 1, r[0], r[1], r[2], r[3]);
    if (leaf == 1) r[1] = 0;
    for (const unsigned value : r) {
      char number[16];
      std::snprintf(number, sizeof number, "%d", static_cast<std::int32_t>(value));
      text += number;
    }
  }
  return text;
}

namespace {

std::string first_line(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

bool is_hex(const std::string& s) {
  for (const char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string reference_platform_uuid() {
  const auto placeholder = [](const std::string& hex) {
    return hex.find_first_not_of('0') == std::string::npos ||
           hex.find_first_not_of("fF") == std::string::npos;
  };
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    const std::string id = first_line(path);
    if (id.size() == 32 && is_hex(id) && !placeholder(id)) {
      return upper(id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" +
                   id.substr(16, 4) + "-" + id.substr(20));
    }
  }
  const std::string dmi = first_line("/sys/class/dmi/id/product_uuid");
  const std::string digits = dmi.size() == 36
                                 ? dmi.substr(0, 8) + dmi.substr(9, 4) + dmi.substr(14, 4) +
                                       dmi.substr(19, 4) + dmi.substr(24)
                                 : "";
  if (dmi.size() == 36 && dmi[8] == '-' && dmi[13] == '-' && dmi[18] == '-' && dmi[23] == '-' &&
      is_hex(digits) && !placeholder(digits)) {
    return upper(dmi);
  }
  return {};
}
