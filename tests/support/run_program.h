// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

// Where the started program's stdout goes.
enum class stdout_to {
  pipe,         // read back by the caller
  file,         // a regular file, read back once the program has ended
  closed,       // descriptor 1 not open
  full_device,  // /dev/full: every write fails with ENOSPC
  gone_reader,  // a pipe whose read end is already closed
};

struct spawn_setup {
  stdout_to out = stdout_to::pipe;
  bool stderr_closed = false;
  std::string working_dir;  // empty: the caller's own
};

struct spawn_result {
  std::string out;  // what reached stdout; empty unless it went to a pipe or a file
  std::string err;  // empty when stderr is closed
  int wait_status = -1;
};

// Starts argv[0] (a path) with argv, stdin on /dev/null and SIGPIPE at its
// default disposition, as a caller that starts it fresh would; waits for it.
spawn_result spawn_and_wait(const std::vector<std::string>& argv, const spawn_setup& setup = {});

// "exit status 0", or how the program ended otherwise.
std::string describe_status(int wait_status);
