// SPDX-License-Identifier: MIT
#include <cstdint>

#include "broken_pipe.h"
#include "fingerprint.h"
#include "handshake.h"

int main(int argc, char** argv) {
  if (!verify_handshake<std::int32_t>(argc, argv)) {
    return 0;
  }
  ignore_broken_pipe();
  print_cpu_fingerprint();
  return 0;
}
