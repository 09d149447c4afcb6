/* SPDX-License-Identifier: MIT
   POSIX: posix_spawnp, a pipe read with poll against a deadline, and a
   helper that outruns it killed and reaped. */

#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "helper_process.h"
#include "spawn_setup.h"

extern char** environ;

int helper_random_bytes(void* out, size_t size) {
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return 0;
  size_t filled = 0;
  while (filled < size) {
    const ssize_t n = read(fd, (char*)out + filled, size - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    filled += (size_t)n;
  }
  close(fd);
  return filled == size;
}

static uint64_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint64_t)t.tv_sec * 1000u + (uint64_t)t.tv_nsec / 1000000u;
}

static int ms_until(uint64_t deadline) {
  const uint64_t now = now_ms();
  if (now >= deadline) return 0;
  return deadline - now > (uint64_t)INT_MAX ? INT_MAX : (int)(deadline - now);
}

/* Moves fd above the standard descriptors, which a caller that closed its own
   would otherwise hand out for the pipe; -1 if it cannot. */
static int above_standard(int fd) {
  if (fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

/* Starts the helper with stdout on write_end; 0 if it could not be started. */
static int start(const char* helper, char* const argv[], int write_end, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return 0;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return 0;
  }
  /* The helper starts as from a shell: no signal blocked, none ignored. */
  sigset_t none, every;
  sigemptyset(&none);
  sigfillset(&every);
  sigdelset(&every, SIGKILL);
  sigdelset(&every, SIGSTOP);
  spawn_binding binding;
  int started =
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
      posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
      posix_spawnattr_setsigdefault(&attributes, &every) == 0 &&
      posix_spawn_file_actions_adddup2(&actions, write_end, 1) == 0 &&
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
      spawn_close_the_rest(&actions, &attributes);
  if (started && spawn_bind_begin(&binding)) {
    started = posix_spawnp(pid, helper, &actions, &attributes, argv, environ) == 0;
    spawn_bind_end(&binding);
  } else {
    started = 0;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return started;
}

/* Waits for the helper to end until deadline; 0 if it has not. */
static int reaped_by(pid_t pid, uint64_t deadline) {
  long pause_ns = 20000;
  for (;;) {
    const pid_t done = waitpid(pid, NULL, WNOHANG);
    if (done == pid || (done < 0 && errno == ECHILD)) return 1;
    if (done < 0 && errno != EINTR) return 0;
    const int left = ms_until(deadline);
    if (left == 0) return 0;
    /* It closed stdout, so it is ending: look again soon, then less often. */
    const long left_ns = (long)(left < 1000 ? left : 1000) * 1000000L;
    const struct timespec pause = {0, pause_ns < left_ns ? pause_ns : left_ns};
    nanosleep(&pause, NULL);
    if (pause_ns < 10000000L) pause_ns *= 2;
  }
}

static void kill_and_reap(pid_t pid) {
  kill(pid, SIGKILL);
  while (waitpid(pid, NULL, 0) < 0 && errno == EINTR) {
  }
}

machine_id_status helper_run(const char* helper, const char* challenge, const char* response,
                             char* out, size_t capacity, uint32_t timeout_ms) {
  const uint64_t deadline = now_ms() + timeout_ms;
  int fds[2];
  if (!spawn_pipe(fds)) return machine_id_not_started;
  fds[0] = above_standard(fds[0]);
  fds[1] = above_standard(fds[1]);
  char* const argv[] = {(char*)helper, (char*)challenge, (char*)response, NULL};
  pid_t pid = 0;
  const int started = fds[0] >= 0 && fds[1] >= 0 && start(helper, argv, fds[1], &pid);
  if (fds[1] >= 0) close(fds[1]);
  if (!started) {
    if (fds[0] >= 0) close(fds[0]);
    return machine_id_not_started;
  }

  machine_id_status status = machine_id_read;
  size_t filled = 0;
  for (;;) {
    struct pollfd ready = {fds[0], POLLIN, 0};
    const int left = ms_until(deadline);
    const int polled = left == 0 ? 0 : poll(&ready, 1, left);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) { /* the time is up, or there is no way left to wait */
      status = machine_id_timed_out;
      break;
    }
    char extra;
    const int full = filled == capacity - 1;
    const ssize_t n = full ? read(fds[0], &extra, 1) : read(fds[0], out + filled, capacity - 1 - filled);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break; /* the end of its output, or a pipe that cannot be read */
    if (full) {
      status = machine_id_too_long;
      break;
    }
    filled += (size_t)n;
  }
  close(fds[0]);
  if (status == machine_id_read && !reaped_by(pid, deadline)) status = machine_id_timed_out;
  if (status != machine_id_read) {
    kill_and_reap(pid);
    out[0] = '\0';
    return status;
  }
  out[filled] = '\0';
  return filled == 0 ? machine_id_refused : machine_id_read;
}
