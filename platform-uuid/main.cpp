// SPDX-License-Identifier: MIT
#include <cstdint>

#include "broken_pipe.h"
#include "handshake.h"
#include "platform_uuid.h"

int main(int argc, char** argv) {
  if (!verify_handshake<std::int64_t>(argc, argv)) {
    return 0;
  }
  ignore_broken_pipe();
  print_platform_uuid();
  return 0;
}
