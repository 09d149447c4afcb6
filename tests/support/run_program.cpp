// SPDX-License-Identifier: MIT
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

void check(int result, const char* what) {
  if (result != 0) {
    throw std::runtime_error(std::string(what) + ": " +
                             std::strerror(result == -1 ? errno : result));
  }
}

struct pipe_pair {
  int read = -1;
  int write = -1;
  pipe_pair() {
    int fds[2];
    check(pipe2(fds, O_CLOEXEC), "pipe2");
    read = fds[0];
    write = fds[1];
  }
  ~pipe_pair() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read >= 0) close(read);
    read = -1;
  }
  void close_write() {
    if (write >= 0) close(write);
    write = -1;
  }
};

// Drains both pipes until the program and everything that inherited them let go.
void drain(pipe_pair& out, pipe_pair& err, spawn_result& result) {
  pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      check(-1, "poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

spawn_result spawn_and_wait(const std::vector<std::string>& argv, const spawn_setup& setup) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pipe_pair out, err, gone;
  gone.close_read();
  char file_name[] = "/tmp/run-program-stdout-XXXXXX";
  if (setup.out == stdout_to::file) {
    const int fd = mkstemp(file_name);
    if (fd < 0) check(-1, "mkstemp");
    close(fd);
  }

  posix_spawn_file_actions_t actions;
  check(posix_spawn_file_actions_init(&actions), "file actions");
  check(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0), "stdin");
  switch (setup.out) {
    case stdout_to::pipe:
      check(posix_spawn_file_actions_adddup2(&actions, out.write, 1), "stdout");
      break;
    case stdout_to::file:
      check(posix_spawn_file_actions_addopen(&actions, 1, file_name, O_WRONLY | O_TRUNC, 0),
            "stdout");
      break;
    case stdout_to::closed:
      check(posix_spawn_file_actions_addclose(&actions, 1), "stdout");
      break;
    case stdout_to::full_device:
      check(posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0), "stdout");
      break;
    case stdout_to::gone_reader:
      check(posix_spawn_file_actions_adddup2(&actions, gone.write, 1), "stdout");
      break;
  }
  if (setup.stderr_closed) {
    check(posix_spawn_file_actions_addclose(&actions, 2), "stderr");
  } else {
    check(posix_spawn_file_actions_adddup2(&actions, err.write, 2), "stderr");
  }

  if (!setup.working_dir.empty()) {
    check(posix_spawn_file_actions_addchdir_np(&actions, setup.working_dir.c_str()), "chdir");
  }

  posix_spawnattr_t attr;
  check(posix_spawnattr_init(&attr), "spawn attributes");
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&empty);
  check(posix_spawnattr_setsigdefault(&attr, &defaults), "sigdefault");
  check(posix_spawnattr_setsigmask(&attr, &empty), "sigmask");
  check(posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK), "flags");

  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  check(spawned, args[0]);

  out.close_write();
  err.close_write();
  gone.close_write();
  spawn_result result;
  drain(out, err, result);
  while (waitpid(pid, &result.wait_status, 0) < 0) {
    if (errno != EINTR) check(-1, "waitpid");
  }
  if (setup.out == stdout_to::file) {
    std::ostringstream content;
    content << std::ifstream(file_name, std::ios::binary).rdbuf();
    result.out = content.str();
    unlink(file_name);
  }
  return result;
}

std::string describe_status(int wait_status) {
  if (WIFEXITED(wait_status)) return "exit status " + std::to_string(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status))
    return std::string("killed by signal ") + strsignal(WTERMSIG(wait_status));
  return "ended oddly: " + std::to_string(wait_status);
}
