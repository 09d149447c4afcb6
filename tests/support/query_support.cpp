// SPDX-License-Identifier: MIT
#include "query_support.h"

#include <dirent.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

#include "machine_id_caller.h"

namespace fs = std::filesystem;

probe_folder::probe_folder() {
  char pattern[] = "/tmp/query-test-XXXXXX";
  path = mkdtemp(pattern);
  for (const char* name : {"probe", "hang", "flood", "silent", "exit3", "nulbyte", "writes-on"}) {
    fs::copy_file(PROBE, path / name);
  }
  const std::pair<const char*, const char*> scripts[] = {
      {"write-15", "printf 0123456789abcde"},
      {"write-16", "printf 0123456789abcdef"},
      {"close-and-stay", "echo $$ >>\"$PROBE_PID_FILE\"; printf id; exec >&-; exec sleep 60"},
      {"descendant",
       "echo $$ >>\"$PROBE_PID_FILE\"; sleep 60 & echo $! >>\"$PROBE_PID_FILE\"; printf ID"},
      {"stuck",
       "echo $$ >>\"$PROBE_PID_FILE\"; sleep 60 & echo $! >>\"$PROBE_PID_FILE\"; exec sleep 60"},
      {"aborts", "ulimit -c 0; printf PARTIAL-ID; kill -ABRT $$"},
      {"killed", "printf ID; kill -KILL $$"},
      {"exits-3-silently", "exit 3"},
      {"only-nuls", "printf '\\000\\000\\000'"},
  };
  for (const auto& [name, body] : scripts) {
    std::ofstream(path / name) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path / name, fs::perms::owner_all);
  }
  fs::create_directory(path / "a folder");
}

probe_folder::~probe_folder() { fs::remove_all(path); }

const probe_folder& folder() {
  static const probe_folder f;
  return f;
}

std::string probe() { return (folder().path / "probe").string(); }

query_result query(const std::string& helper, size_t capacity, uint32_t timeout) {
  std::vector<char> out(capacity, '?');
  const machine_id_status status = machine_id_query(helper.c_str(), out.data(), capacity, timeout);
  return {status, std::string(out.data())};
}

std::vector<std::string> open_descriptors() {
  std::vector<std::string> names;
  DIR* dir = opendir("/proc/self/fd");
  for (struct dirent* e; dir != nullptr && (e = readdir(dir)) != nullptr;) {
    if (e->d_name[0] != '.' && std::atoi(e->d_name) != dirfd(dir)) names.push_back(e->d_name);
  }
  if (dir != nullptr) closedir(dir);
  return names;
}

bool no_children_left() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

bool has_ended(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const size_t paren = text.rfind(')');
    if (paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z')
      return true;
    usleep(10000);
  }
  return false;
}

std::vector<pid_t> pids_in(const fs::path& file) {
  std::vector<pid_t> pids;
  std::ifstream in(file);
  for (long pid; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
  return pids;
}

bool refuse_system_calls(std::initializer_list<refused_call> calls, int error) {
  // Per call: load the number, skip on to the next call unless it matches,
  // then the same for the first argument, then refuse.
  constexpr size_t most = 4;
  struct sock_filter filter[5 * most + 1];
  if (calls.size() > most) return false;
  size_t n = 0;
  const uint32_t refuse = SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA);
  for (const refused_call& call : calls) {
    const bool by_argument = call.first_argument != any_argument;
    filter[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr));
    const uint8_t to_next = by_argument ? 3 : 1;
    filter[n++] =
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call.number), 0, to_next);
    if (by_argument) {
      filter[n++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[0]));
      const uint16_t test = call.any_bit ? BPF_JSET : BPF_JEQ;
      filter[n++] =
          BPF_JUMP(BPF_JMP | test | BPF_K, static_cast<uint32_t>(call.first_argument), 0, 1);
    }
    filter[n++] = BPF_STMT(BPF_RET | BPF_K, refuse);
  }
  filter[n++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  struct sock_fprog program = {static_cast<unsigned short>(n), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}
