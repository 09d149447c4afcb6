// SPDX-License-Identifier: MIT
#include "broken_pipe.h"

// Windows has no such signal: a write to a closed pipe simply fails.
void ignore_broken_pipe() noexcept {}
