/* SPDX-License-Identifier: MIT
   Linux: the helper is started by a clone of our own that hands back a
   pidfd from the spawn itself (Linux 5.2), so that it is held before any
   other thread can reap it and give its number to another process. The
   child shares the caller's memory and runs, until it execs, on a stack
   mapped for it alone while the calling thread waits (CLONE_VFORK) with
   every signal blocked: as posix_spawn's child, it runs no code of the
   caller's, makes only raw system calls (no cancellation point) and
   writes nothing of the caller's but its report. The child binds itself,
   as machine_id_kinds_bind rules, leaving the calling thread's binding
   alone. waitid on a pidfd and group signals through it are called
   through syscall() for C libraries without the wrappers. */

#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "processor_kinds.h"
#include "spawn_setup.h"

extern char** environ;

/* waitid's P_PIDFD, which C libraries before glibc 2.36 do not name, and
   pidfd_send_signal's PIDFD_SIGNAL_PROCESS_GROUP (Linux 6.9). */
enum { id_pidfd = 3, signal_process_group = 4 };

/* clone's CLONE_PIDFD, for C libraries' headers that do not name it. */
enum { clone_pidfd = 0x1000 };

/* Both ends non-blocking in one call: the child makes its stdout block again. */
int machine_id_spawn_pipe(int fds[2]) { return pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0; }

/* The calling thread's binding into set, by the raw system call (the
   child's: machine_id_spawn_start), which fills only the kernel's bytes. */
static int get_affinity(machine_id_cpu_set* set) {
  memset(set->bits, 0, sizeof set->bits);
  return syscall(SYS_sched_getaffinity, 0L, sizeof set->bits, set->bits) > 0;
}

/* Binds the calling thread to the processors of bits, by the raw call. */
static int set_affinity(const uint64_t* bits) {
  return syscall(SYS_sched_setaffinity, 0L, machine_id_cpu_words * sizeof *bits, bits) == 0;
}

/* The calling thread's binding, and what the system confines it to (its
   cpuset): what the kernel leaves of a binding to every processor. */
static int read_binding(void* context, machine_id_cpu_set* confined, machine_id_cpu_set* own) {
  (void)context;
  if (!get_affinity(own)) return 0;
  memset(confined->bits, 0xff, sizeof confined->bits);
  return set_affinity(confined->bits) && get_affinity(confined);
}

static int bind_thread(void* context, const machine_id_cpu_set* chosen) {
  (void)context;
  return set_affinity(chosen->bits);
}

/* The child's binding is its own: a start that fails leaves it as it is,
   since the child then exits. */
int machine_id_spawn_bind(const machine_id_kinds* kinds) {
  const machine_id_binder binder = {read_binding, bind_thread, NULL};
  return machine_id_kinds_bind(kinds, &binder);
}

/* What the child is to do, and where it says why it could not (an errno
   value; 0 while it has not failed): the one write of the child's into the
   parent's memory but the calling thread's errno (below). */
typedef struct child_plan {
  const spawn_request* request;
  const machine_id_kinds* kinds;
  volatile int error;
} child_plan;

/* Every system call of the child's is made raw (syscall): none is a
   cancellation point or runs code of the C library's around it. With
   every signal blocked no handler runs on the child's stack; what a
   failed call leaves in errno (the calling thread's, which the child
   shares) the parent puts back once the child has exec'd or exited. */

/* The kernel's signal sets, as wide as the C library's (8 bytes but on
   MIPS): rt_sigprocmask and rt_sigaction take that size. */
enum { kernel_sigset_bytes = (NSIG - 1) / 8 };

/* Sets the calling thread's mask to set, the C library's own signals
   among them, keeping the old one in old (may be NULL); 0 if it cannot. */
static int mask_raw(const uint64_t set[2], uint64_t old[2]) {
  return syscall(SYS_rt_sigprocmask, SIG_SETMASK, set, old, kernel_sigset_bytes) == 0;
}

/* The time by CLOCK_MONOTONIC in ms, as the request's deadline counts it. */
static uint64_t now_ms(void) {
  struct timespec t;
  if (clock_gettime(CLOCK_MONOTONIC, &t) != 0) return UINT64_MAX;
  return (uint64_t)t.tv_sec * 1000u + (uint64_t)t.tv_nsec / 1000000u;
}

/* The descriptors' numbers closed between looks at the deadline. */
enum { closes_between_looks = 4096 };

/* Closes every descriptor from 3 on that /proc lists; 1 once all are, 0
   where the list cannot be read, -1 when the deadline passed first. */
static int close_listed(uint64_t deadline_ms) {
  const long listing =
      syscall(SYS_openat, AT_FDCWD, "/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (listing < 0) return 0;
  /* Closing what was listed leaves the rest of the list as it was. */
  union {
    char bytes[1024];
    uint64_t aligned; /* a dirent64's alignment */
  } entries;
  long n;
  while ((n = syscall(SYS_getdents64, listing, entries.bytes, sizeof entries.bytes)) > 0 &&
         now_ms() < deadline_ms) {
    for (long at = 0; at < n;) {
      const struct dirent64* entry = (const struct dirent64*)(entries.bytes + at);
      at += entry->d_reclen;
      long fd = 0;
      const char* digit = entry->d_name;
      while (*digit >= '0' && *digit <= '9' && fd < INT_MAX / 10) fd = fd * 10 + (*digit++ - '0');
      if (digit != entry->d_name && *digit == '\0' && fd > 2 && fd != listing)
        (void)syscall(SYS_close, fd);
    }
  }
  (void)syscall(SYS_close, listing);
  if (n == 0) return 1;
  return n > 0 ? -1 : 0;
}

/* Closes every number from 3 up to the soft descriptor limit (at most
   2^20); 1 once all are, -1 when the deadline passed first. */
static int close_up_to_limit(uint64_t deadline_ms) {
  struct rlimit descriptors;
  rlim_t limit = (rlim_t)1 << 20;
  if (syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, NULL, &descriptors) == 0 &&
      descriptors.rlim_cur < limit) {
    limit = descriptors.rlim_cur;
  }
  for (rlim_t fd = 3; fd < limit; ++fd) {
    if (fd % closes_between_looks == 0 && now_ms() >= deadline_ms) return -1;
    (void)syscall(SYS_close, (long)fd);
  }
  return 1;
}

/* Every descriptor from 3 on closed: by close_range (Linux 5.9), else by
   the list of the open ones in /proc, else every number up to the soft
   limit (machine_id_query.h says what may then stay open); 0 (errno
   ETIMEDOUT) once the deadline passed first. */
static int close_from_3(uint64_t deadline_ms) {
  if (syscall(SYS_close_range, 3u, ~0u, 0u) == 0) return 1;
  int closed = close_listed(deadline_ms);
  if (closed == 0) closed = close_up_to_limit(deadline_ms);
  if (closed > 0) return 1;
  errno = ETIMEDOUT;
  return 0;
}

/* Puts descriptor from on to, open across exec; 0 if it cannot. dup3
   alone, which every architecture has, refuses a descriptor onto itself. */
static int move_to(long from, long to) {
  if (from == to) return syscall(SYS_fcntl, to, F_SETFD, 0L) == 0;
  return syscall(SYS_dup3, from, to, 0L) == to;
}

/* Makes stdout (the pipe) block, as a program expects its stdout to. */
static int stdout_blocking(void) {
  const long flags = syscall(SYS_fcntl, 1L, F_GETFL);
  return flags >= 0 && syscall(SYS_fcntl, 1L, F_SETFL, flags & ~(long)O_NONBLOCK) == 0;
}

/* The child: as from a shell (every signal at its default, none blocked),
   in a group of its own, bound, stdin and stderr on the null device,
   stdout on the pipe, nothing else open; then the helper. */
static int child_main(void* argument) {
  child_plan* plan = argument;
  errno = 0; /* the report's, below */
  /* Zeros are SIG_DFL with no flags in every architecture's layout. */
  const uint64_t zeros[8] = {0};
  for (long s = 1; s < NSIG; ++s) {
    if (s != SIGKILL && s != SIGSTOP)
      (void)syscall(SYS_rt_sigaction, s, zeros, NULL, kernel_sigset_bytes);
  }
  const int ready = syscall(SYS_setpgid, 0L, 0L) == 0 && machine_id_spawn_bind(plan->kinds) &&
                    move_to(plan->request->null, 0) && move_to(plan->request->null, 2) &&
                    move_to(plan->request->output, 1) && stdout_blocking() &&
                    close_from_3(plan->request->deadline_ms) && mask_raw(zeros, NULL);
  if (ready) (void)syscall(SYS_execve, plan->request->file, plan->request->argv, environ);
  plan->error = errno != 0 ? errno : EINVAL;
  return 127; /* clone's own exit system call: no exit hooks, no noreturn call */
}

/* The child's stack: what it calls before exec needs a few kilobytes (the
   binding's sets, the list of descriptors), kept well above that. */
enum { child_stack_size = 32768 };

/* Clones child_main with these flags on a stack mapped for it alone, a
   guard page below (the stack grows down on every architecture Linux
   builds this for but HP PA-RISC, which the library does not target);
   the child's pid, or -1 (errno set). */
static pid_t clone_child(child_plan* plan, int flags, int* pidfd) {
  const size_t guard = (size_t)sysconf(_SC_PAGESIZE);
  const size_t size = guard + child_stack_size;
  char* const mapping =
      mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) return -1;
  pid_t pid = -1;
  if (mprotect(mapping, guard, PROT_NONE) == 0)
    pid = clone(child_main, mapping + size, flags, plan, pidfd, NULL, NULL);
  const int error = errno;
  machine_id_spawn_stack_unmap(mapping, size);
  errno = error;
  return pid;
}

/* Starts the child, every signal blocked in this thread (the C library's
   own too) until it has exec'd, with a pidfd where the kernel gives one
   (before Linux 5.2 the flag is ignored and pidfd stays -1), else without. */
static pid_t start_child(child_plan* plan, int* pidfd) {
  const int flags = CLONE_VM | CLONE_VFORK | SIGCHLD;
  const uint64_t every[2] = {~(uint64_t)0, ~(uint64_t)0};
  uint64_t saved[2];
  if (!mask_raw(every, saved)) return -1;
  *pidfd = -1;
  pid_t pid = clone_child(plan, flags | clone_pidfd, pidfd);
  /* A filter may refuse the pidfd flag alone: then held by number. */
  if (pid < 0 && (errno == EINVAL || errno == EPERM || errno == ENOSYS)) {
    *pidfd = -1;
    pid = clone_child(plan, flags, pidfd);
  }
  (void)mask_raw(saved, NULL);
  return pid;
}

static int pidfd_signal(int pidfd, int signal) {
  return syscall(SYS_pidfd_send_signal, pidfd, signal, NULL, 0) == 0;
}

static int pidfd_signal_group(int pidfd, int signal) {
  return syscall(SYS_pidfd_send_signal, pidfd, signal, NULL, signal_process_group) == 0;
}

static int pidfd_wait(int pidfd, siginfo_t* info, int options) {
  return waitid((idtype_t)id_pidfd, (id_t)pidfd, info, options);
}

static const spawn_pidfd_calls pidfd_calls = {pidfd_signal, pidfd_signal_group, pidfd_wait};

machine_id_status machine_id_spawn_start(const spawn_request* request, spawn_child* child) {
  child->pidfd = -1;
  child->calls = &pidfd_calls;
  machine_id_kinds kinds_buffer;
  const machine_id_kinds* kinds = machine_id_kinds_of_system_in(&kinds_buffer);
  child_plan plan = {request, kinds, 0};
  child->pid = start_child(&plan, &child->pidfd);
  if (child->pid < 0) return machine_id_not_started;
  if (plan.error == 0) return machine_id_read;
  /* It could not become the helper and has exited: left, held as it is,
     for the caller to reap. ETIMEDOUT: the closing met the deadline. */
  return plan.error == ETIMEDOUT ? machine_id_timed_out : machine_id_not_started;
}

size_t machine_id_spawn_own_executable(char* path, size_t capacity) {
  const ssize_t n = readlink("/proc/self/exe", path, capacity);
  /* readlink does not say when it cut the name short: a full buffer may be. */
  if (n <= 0 || (size_t)n >= capacity || path[0] != '/') return 0;
  path[n] = '\0';
  return (size_t)n;
}
