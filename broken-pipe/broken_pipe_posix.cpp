// SPDX-License-Identifier: MIT
#include <csignal>

#include "broken_pipe.h"

// The text is written by exit(); a reader that has gone must not turn that into a signal death.
void ignore_broken_pipe() noexcept { std::signal(SIGPIPE, SIG_IGN); }
