/* SPDX-License-Identifier: MIT
   POSIX: the helper, as the query found it (lookup_posix.c), started (by the
   system's file, spawn_setup.h) in a process group of its own, its stdout on a pipe read with poll
   against a deadline until the helper itself has ended; then the group is killed and the helper
   reaped, and nothing is signalled that may no longer be the library's child. */

#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "helper_process.h"
#include "spawn_setup.h"

uint64_t machine_id_helper_clock_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint64_t)t.tv_sec * 1000u + (uint64_t)t.tv_nsec / 1000000u;
}

static int ms_until(uint64_t deadline) {
  const uint64_t now = machine_id_helper_clock_ms();
  if (now >= deadline) return 0;
  return deadline - now > (uint64_t)INT_MAX ? INT_MAX : (int)(deadline - now);
}

typedef enum child_state {
  child_running,         /* still the library's child, not ended */
  child_ended,           /* ended and not yet reaped: its zombie keeps the pid and group id */
  child_reaped_elsewhere /* reaped by someone else: nothing may be sent to that pid */
} child_state;

/* The helper as the library holds it, chosen once at its start: by a
   pidfd, a descriptor bound to it for good, where the system gives one,
   else by its process ID alone (pidfd -1). state is what the library last
   learnt of it; wait_by_number once the system has been found unable to
   wait through the pidfd (Linux 5.2 and 5.3, or a filter), which then
   still signals it and tells of its end to poll.

   Every signal below goes through holder_signal, and every waitid through
   holder_wait, which keep the one rule: never signal what the library does
   not provably hold; already reaped: send nothing.
   - The pidfd names the helper alone for as long as it is open: a signal
     through it cannot reach another process, and fails with ESRCH once
     someone else has reaped the helper (then child_reaped_elsewhere). It
     names the helper's group even after that (Linux 6.9).
   - The number names the helper only while it is unreaped, as the
     library's last peek found it: SIGCHLD is blocked in this thread from
     the spawn until the reaping, so that no handler here can have reaped
     it since (another thread that reaps every child could; only the
     pidfd is proof against that). Once it is child_reaped_elsewhere,
     nothing is sent or waited for by number (another process may have
     taken it); the group's ID, only while the helper holds it (running, or
     a zombie). */
typedef struct holder {
  spawn_child child;
  int wait_by_number;
  child_state state;
} holder;

/* Whether the helper is waited for through its pidfd. */
static int waits_by_pidfd(const holder* helper) {
  return helper->child.pidfd >= 0 && !helper->wait_by_number;
}

/* waitid on the helper with these options, through the pidfd unless
   the system cannot wait through one, again when interrupted; 0 once it
   has waited, else the error. */
static int holder_wait(const holder* helper, siginfo_t* info, int options) {
  for (;;) {
    memset(info, 0, sizeof *info);
    const int waited = waits_by_pidfd(helper)
                           ? helper->child.calls->wait(helper->child.pidfd, info, options)
                           : waitid(P_PID, (id_t)helper->child.pid, info, options);
    const int error = waited == 0 ? 0 : errno;
    if (error != EINTR) return error;
  }
}

/* Sends signal to the helper alone, or (group) to its process group, as
   the rule above allows; 1 if sent. Through the pidfd first; by
   number only where there is none or it may not signal (a filter refuses
   it; a helper that made itself another user's refuses the number too). */
static int holder_signal(holder* helper, int signal, int group) {
  if (helper->child.pidfd >= 0) {
    const spawn_pidfd_calls* calls = helper->child.calls;
    const int sent = group ? calls->signal_group(helper->child.pidfd, signal)
                           : calls->signal(helper->child.pidfd, signal);
    if (sent) return 1;
    /* ESRCH: the helper reaped elsewhere, or its group left empty. */
    const int none_there = errno == ESRCH;
    if (none_there && !group) helper->state = child_reaped_elsewhere;
    if (none_there) return 0;
  }
  if (helper->state == child_reaped_elsewhere) return 0;
  return kill(group ? -helper->child.pid : helper->child.pid, signal) == 0;
}

/* After a waitid on the helper failed with error (not EINTR): whether to
   wait again, by number, because the system cannot wait through the
   pidfd (Linux 5.2 and 5.3, or a filter); else, "no such child" or
   nothing left to try, the helper is taken for reaped by someone else. */
static int wait_again(holder* helper, int error) {
  if (error != ECHILD && waits_by_pidfd(helper)) {
    helper->wait_by_number = 1;
    return 1;
  }
  helper->state = child_reaped_elsewhere;
  return 0;
}

/* Peeks at the helper: how it stands, without reaping it (waitid's
   WNOWAIT; kept in state); info says how it ended. */
static child_state peek(holder* helper, siginfo_t* info) {
  memset(info, 0, sizeof *info);
  while (helper->state != child_reaped_elsewhere) {
    const int error = holder_wait(helper, info, WEXITED | WNOHANG | WNOWAIT);
    if (error == 0) {
      helper->state = info->si_pid == 0 ? child_running : child_ended;
      return helper->state;
    }
    (void)wait_again(helper, error);
  }
  return child_reaped_elsewhere;
}

/* Reaps the ended helper, unless someone else has. */
static void reap(holder* helper) {
  siginfo_t reaped;
  while (helper->state != child_reaped_elsewhere) {
    const int error = holder_wait(helper, &reaped, WEXITED);
    if (error == 0 || !wait_again(helper, error)) return;
  }
}

/* Closes the helper's pidfd, if it has one. */
static void release(holder* helper) {
  if (helper->child.pidfd >= 0) close(helper->child.pidfd);
  helper->child.pidfd = -1;
}

/* Sleeps about ns nanoseconds, never past deadline; 0 once it has passed. */
static int pause_before(uint64_t deadline, long ns) {
  const int left = ms_until(deadline);
  if (left == 0) return 0;
  const long left_ns = (long)(left < 1000 ? left : 1000) * 1000000L;
  const struct timespec pause = {0, ns < left_ns ? ns : left_ns};
  nanosleep(&pause, NULL);
  return 1;
}

/* The pause after a wait that failed otherwise than by a signal (EAGAIN,
   ENOMEM: the system short of memory for a moment, or errno overwritten
   by a careless handler): long enough not to spin, short beside a call. */
enum { failed_wait_pause_ns = 1000000 };

/* After a poll that failed: 1 to poll again (at once when a signal cut it
   short, else after a pause), 0 once the deadline has passed. A call ends
   by its helper or its deadline, never by a failure that can pass. */
static int poll_again(uint64_t deadline) {
  return errno == EINTR ? ms_until(deadline) > 0 : pause_before(deadline, failed_wait_pause_ns);
}

/* How long a wait for the killed helper lasts before the next peek. */
enum { killed_peek_ms = 10 };

/* Waits, without reaping it, for the end of the helper just killed (known
   to be the library's child until it is reaped) until a peek finds it no
   longer running, whatever cuts a wait short; how it ended in info. */
static void await_killed(holder* helper, siginfo_t* info) {
  while (peek(helper, info) == child_running) {
    if (helper->child.pidfd < 0) {
      (void)holder_wait(helper, info, WEXITED | WNOWAIT);
      continue;
    }
    struct pollfd ended = {helper->child.pidfd, POLLIN, 0};
    if (poll(&ended, 1, killed_peek_ms) < 0 && errno != EINTR)
      (void)pause_before(UINT64_MAX, failed_wait_pause_ns);
  }
}

/* Ends the helper and what it left in its group, and reaps it; how it
   ended in info. child_reaped_elsewhere when someone else reaped it,
   child_running when it may not be signalled (it made itself another
   user's) and is left as it is. */
static child_state finish(holder* helper, siginfo_t* info) {
  if (peek(helper, info) == child_running && holder_signal(helper, SIGKILL, 0))
    await_killed(helper, info);
  const child_state state = helper->state;
  if (state == child_running) return child_running;
  (void)holder_signal(helper, SIGKILL, 1);
  if (state == child_ended) reap(helper); /* how it ended is known from the peek */
  return state;
}

typedef enum drained { drained_empty, drained_end, drained_full } drained;

/* Reads what the pipe holds into out until it is empty, at most
   capacity - 1 bytes in all; drained_full when there is more than fits. */
static drained drain(int fd, char* out, size_t capacity, size_t* filled) {
  for (;;) {
    char extra;
    const int full = *filled == capacity - 1;
    const ssize_t n = full ? read(fd, &extra, 1) : read(fd, out + *filled, capacity - 1 - *filled);
    if (n > 0 && full) return drained_full;
    /* A failed read of the pipe is EAGAIN or EINTR (nothing more now),
       whatever a careless handler left in errno: only 0 is the end. */
    if (n <= 0) return n < 0 ? drained_empty : drained_end;
    *filled += (size_t)n;
  }
}

/* How often a helper without a pidfd is peeked at: every 10 ms while its
   output is open (a process it left behind may write without pause), and
   once the output has ended (the helper is then about to end) soon, then
   less and less often up to that. */
enum { peek_every_ns = 10000000, first_peek_after_end_ns = 20000 };

/* Waits until one of ready's descriptors (-1: none) is ready, the deadline
   (left ms away) or, where period_ns > 0, about that long; poll's result,
   or 0 after a sleep when there is no descriptor to wait on. */
static int await_ready(struct pollfd ready[2], uint64_t deadline, int left, long period_ns) {
  if (ready[0].fd < 0 && ready[1].fd < 0) {
    (void)pause_before(deadline, period_ns);
    return 0;
  }
  const long period_ms = (period_ns + 999999L) / 1000000L;
  return poll(ready, 2, period_ns > 0 && period_ms < left ? (int)period_ms : left);
}

/* Reads the helper's output until the helper has ended (then what the pipe
   holds is all it wrote, whoever else keeps the pipe open) or the deadline:
   told of its end by the pidfd where there is one, else by a peek on a
   timer. The pipe is drained to empty whenever it is ready. */
static machine_id_status read_output(holder* helper, int fd, char* out, size_t capacity,
                                     size_t* filled, uint64_t deadline) {
  const int timed = helper->child.pidfd < 0;
  long period_ns = peek_every_ns;
  uint64_t next_peek = 0;
  int output = fd;
  siginfo_t info;
  for (;;) {
    const int left = ms_until(deadline);
    if (left == 0) return machine_id_timed_out;
    struct pollfd ready[2] = {{helper->child.pidfd, POLLIN, 0}, {output, POLLIN, 0}};
    const int polled = await_ready(ready, deadline, left, timed ? period_ns : 0);
    /* An interrupted wait still counts towards the next peek: signals more
       frequent than the timer must not put the peek off for good. */
    if (polled < 0 && !poll_again(deadline)) return machine_id_timed_out;
    int helper_ended = polled > 0 && ready[0].revents != 0;
    const uint64_t now = machine_id_helper_clock_ms();
    if (timed && (polled == 0 || now >= next_peek)) {
      next_peek = now + peek_every_ns / 1000000;
      helper_ended = peek(helper, &info) != child_running;
      if (output < 0) period_ns = period_ns < peek_every_ns / 2 ? period_ns * 2 : peek_every_ns;
    }
    if (output >= 0 && ((polled > 0 && ready[1].revents != 0) || helper_ended)) {
      const drained d = drain(fd, out, capacity, filled);
      if (d == drained_full) return machine_id_too_long;
      if (d == drained_end) {
        output = -1;
        period_ns = first_peek_after_end_ns;
      }
    }
    if (helper_ended) return machine_id_read;
  }
}

/* Moves fd above the standard descriptors, which a caller that closed its
   own would otherwise hand out; -1 if it cannot. */
static int above_standard(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

/* Starts file and reads its output as machine_id_helper_run says, called
   with every signal blocked in this thread; from the spawn on, the thread
   has the caller's mask (saved) with SIGCHLD blocked. */
static machine_id_helper_outcome run(const char* file, const char* challenge, const char* response,
                                     char* out, size_t capacity, uint64_t deadline,
                                     const sigset_t* saved) {
  machine_id_helper_outcome outcome = {machine_id_not_started, 0, 0, 0};
  int fds[2];
  if (!machine_id_spawn_pipe(fds)) return outcome;
  fds[0] = above_standard(fds[0]);
  fds[1] = above_standard(fds[1]);
  /* The null device, for the helper's stdin and stderr. */
  const int null = above_standard(open("/dev/null", O_RDWR | O_CLOEXEC | O_NOCTTY));
  char* const argv[] = {(char*)file, (char*)challenge, (char*)response, NULL};
  holder helper = {{0, -1, NULL}, 0, child_running};
  const spawn_request request = {file, argv, fds[1], null, deadline};
  const int ready = fds[0] >= 0 && fds[1] >= 0 && null >= 0;
  const machine_id_status started =
      ready ? machine_id_spawn_start(&request, &helper.child) : machine_id_not_started;
  sigset_t during = *saved;
  sigaddset(&during, SIGCHLD);
  (void)pthread_sigmask(SIG_SETMASK, &during, NULL); /* else every signal stays blocked */
  if (fds[1] >= 0) close(fds[1]);
  if (null >= 0) close(null);
  if (started != machine_id_read) {
    if (fds[0] >= 0) close(fds[0]);
    if (helper.child.pid > 0) reap(&helper); /* a child that could not become the helper */
    release(&helper);
    outcome.status = started;
    return outcome;
  }
  siginfo_t info;
  outcome.status = read_output(&helper, fds[0], out, capacity, &outcome.filled, deadline);
  close(fds[0]);
  const child_state state = finish(&helper, &info);
  release(&helper);
  outcome.reaped_elsewhere = state == child_reaped_elsewhere;
  outcome.exited_0 = state == child_ended && info.si_code == CLD_EXITED && info.si_status == 0;
  return outcome;
}

machine_id_helper_outcome machine_id_helper_run(helper_name file, const char* challenge,
                                                const char* response, char* out, size_t capacity,
                                                uint64_t deadline_ms) {
  /* Every signal is blocked until the helper has started (the spawn's
     rule), and SIGCHLD on until it is reaped: a SIGCHLD handler of the
     caller's, run in this thread, could reap the helper at any moment of
     the call and let another process take its number for the library's
     next peek or signal to find; blocked, it runs once the call is over. */
  sigset_t every, saved;
  sigfillset(&every);
  if (pthread_sigmask(SIG_BLOCK, &every, &saved) != 0) {
    const machine_id_helper_outcome not_run = {machine_id_not_started, 0, 0, 0};
    return not_run;
  }
  const machine_id_helper_outcome outcome =
      run(file.utf8, challenge, response, out, capacity, deadline_ms, &saved);
  pthread_sigmask(SIG_SETMASK, &saved, NULL);
  return outcome;
}

/* A call holds a child from its start to its reaping: as posix_spawn, it is
   no cancellation point, and none inside it acts (one in the helper's
   child would run the caller's cleanup in the child's process; one in a
   wait would leave the helper behind), nor in the lookup before it. A
   cancel waits for the caller's next cancellation point; the caller's
   state and errno are given back. */
machine_id_held_off machine_id_helper_hold_off(void) {
  machine_id_held_off held = {PTHREAD_CANCEL_ENABLE, errno};
  if (pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &held.cancel_state) != 0)
    held.cancel_state = -1;
  return held;
}

void machine_id_helper_give_back(machine_id_held_off held) {
  if (held.cancel_state != -1) (void)pthread_setcancelstate(held.cancel_state, NULL);
  errno = held.saved_errno;
}
