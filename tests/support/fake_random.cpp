// SPDX-License-Identifier: MIT
// A random source that gives scripted bytes, or fails, in place of the system's.

#include "fake_random.h"

#include <algorithm>

extern "C" {
#include "random_source.h"
}

fake_random random_script;

extern "C" int machine_id_random_source_fill(void* out, size_t size) {
  random_script.requests.push_back(size);
  if (random_script.fails) return 0;
  auto* bytes = static_cast<std::uint8_t*>(out);
  const size_t given = std::min(size, random_script.bytes.size());
  std::copy_n(random_script.bytes.begin(), given, bytes);
  std::fill(bytes + given, bytes + size, std::uint8_t{0});
  random_script.bytes.erase(random_script.bytes.begin(),
                            random_script.bytes.begin() + static_cast<long>(given));
  return 1;
}
