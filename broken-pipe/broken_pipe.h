// SPDX-License-Identifier: MIT
#pragma once

// Makes a write to a pipe whose reader has gone fail quietly instead of ending the process.
void ignore_broken_pipe() noexcept;
