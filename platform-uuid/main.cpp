#include <csignal>
#include <cstdint>

#include "handshake.h"
#include "platform_uuid.h"

int main(int argc, char** argv) {
  if (!verify_handshake<std::int64_t>(argc, argv)) {
    return 0;
  }
  // The text is written by exit(); a reader that has gone must not turn that into a signal death.
  std::signal(SIGPIPE, SIG_IGN);
  print_platform_uuid();
  return 0;
}
