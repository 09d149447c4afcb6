// SPDX-License-Identifier: MIT
// What the POSIX query suite needs around a call: a folder of misbehaving
// helpers, the call itself, what a call may leave behind (descriptors,
// children, processes) and system calls refused as older kernels or
// sandboxes refuse them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "machine_id_query.h"

// A scratch folder with the probe (PROBE) under the names that choose its
// behaviour, scripts that misbehave in the other ways, and "a folder". Each
// records every process it starts in PROBE_PID_FILE.
struct probe_folder {
  std::filesystem::path path;
  probe_folder();
  ~probe_folder();
};

// The one probe folder of this process, made on first use.
const probe_folder& folder();

// The probe's path in that folder.
std::string probe();

struct query_result {
  machine_id_status status;
  std::string out;
};

// machine_id_query into a buffer of capacity bytes first filled with '?'.
query_result query(const std::string& helper, size_t capacity = 8192, uint32_t timeout = 10000);

// Descriptors open in this process now.
std::vector<std::string> open_descriptors();

// No child of this process, running or a zombie, is left.
bool no_children_left();

// Whether pid has ended (gone, or a zombie), giving a killed process a
// moment to die.
bool has_ended(pid_t pid);

// The process IDs written, one a line, to a pid file.
std::vector<pid_t> pids_in(const std::filesystem::path& file);

// A system call to refuse: by number, and unless first_argument is
// any_argument, only when its first argument (the low 32 bits) is that, or
// with any_bit, has any of its bits (clone's flags).
constexpr int64_t any_argument = -1;
struct refused_call {
  long number;
  int64_t first_argument;
  bool any_bit = false;
};

// Makes each of calls (at most four) fail with error in this process and
// all it starts, by a seccomp filter; whether the system took the filter.
bool refuse_system_calls(std::initializer_list<refused_call> calls, int error);

// Writes text to a /proc file of this process; whether it was all taken.
bool write_file(const char* path, const std::string& text);
