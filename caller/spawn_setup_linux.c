/* SPDX-License-Identifier: MIT
   Linux: the helper is started by a clone of our own that hands back a
   pidfd from the spawn itself (Linux 5.2), so that it is held before any
   other thread can reap it and give its number to another process. The
   child shares the caller's memory and runs, until it execs, on a stack in
   the spawning call's frame while that thread waits (CLONE_VFORK): it does
   only what posix_spawn would do, through async-signal-safe calls. The
   child binds itself, as machine_id_kinds_bind rules, leaving the calling
   thread's binding alone. waitid on a pidfd and group
   signals through it are called through syscall() for C libraries without
   the wrappers. */

#define _GNU_SOURCE

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "processor_kinds.h"
#include "spawn_setup.h"

extern char** environ;

/* waitid's P_PIDFD, which C libraries before glibc 2.36 do not name, and
   pidfd_send_signal's PIDFD_SIGNAL_PROCESS_GROUP (Linux 6.9). */
enum { id_pidfd = 3, signal_process_group = 4 };

/* clone's CLONE_PIDFD, for C libraries' headers that do not name it. */
enum { clone_pidfd = 0x1000 };

/* The child's stack: what it calls before exec needs a few kilobytes (the
   binding's sets among them), kept well above that for the dynamic
   linker's first resolution of a call. */
enum { child_stack_size = 32768 };

/* Both ends non-blocking in one call: the child makes its stdout block again. */
int machine_id_spawn_pipe(int fds[2]) { return pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0; }

/* The caller's own binding, kept in saved, and what the system confines
   the thread to (its cpuset): what the kernel leaves of a binding to every
   processor. */
static int read_binding(void* context, machine_id_cpu_set* confined, machine_id_cpu_set* own) {
  spawn_binding* saved = context;
  if (sched_getaffinity(0, sizeof own->bits, (cpu_set_t*)own->bits) != 0) return 0;
  memcpy(saved->saved, own->bits, sizeof saved->saved);
  memset(confined->bits, 0xff, sizeof confined->bits);
  if (sched_setaffinity(0, sizeof confined->bits, (cpu_set_t*)confined->bits) != 0) return 0;
  saved->changed = 1;
  return sched_getaffinity(0, sizeof confined->bits, (cpu_set_t*)confined->bits) == 0;
}

static int bind_thread(void* context, const machine_id_cpu_set* chosen) {
  (void)context;
  return sched_setaffinity(0, sizeof chosen->bits, (const cpu_set_t*)chosen->bits) == 0;
}

int machine_id_spawn_bind_begin(spawn_binding* saved, const machine_id_kinds* kinds) {
  saved->changed = 0;
  const machine_id_binder binder = {read_binding, bind_thread, saved};
  if (machine_id_kinds_bind(kinds, &binder)) return 1;
  machine_id_spawn_bind_end(saved);
  saved->changed = 0;
  return 0;
}

void machine_id_spawn_bind_end(const spawn_binding* saved) {
  if (saved->changed)
    (void)sched_setaffinity(0, sizeof saved->saved, (const cpu_set_t*)saved->saved);
}

/* What the child is to do, and where it says why it could not (an errno
   value; 0 while it has not failed): the memory is the parent's. */
typedef struct child_plan {
  const spawn_request* request;
  const machine_id_kinds* kinds;
  volatile int error;
} child_plan;

/* Every descriptor from 3 on closed: close_range (Linux 5.9), else one by
   one up to the descriptor limit (at most 2^20). */
static void close_from_3(void) {
  if (syscall(SYS_close_range, 3u, ~0u, 0u) == 0) return;
  struct rlimit descriptors;
  rlim_t limit = (rlim_t)1 << 20;
  if (syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, NULL, &descriptors) == 0 &&
      descriptors.rlim_cur < limit) {
    limit = descriptors.rlim_cur;
  }
  for (rlim_t fd = 3; fd < limit; ++fd) (void)close((int)fd);
}

/* The child: as from a shell (every signal at its default, none blocked),
   in a group of its own, bound, stdin and stderr on the null device,
   stdout on the pipe, nothing else open; then the helper. */
static int child_main(void* argument) {
  child_plan* plan = argument;
  struct sigaction default_action;
  memset(&default_action, 0, sizeof default_action);
  default_action.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) {
    if (s != SIGKILL && s != SIGSTOP) (void)sigaction(s, &default_action, NULL);
  }
  spawn_binding binding;
  int null = -1;
  sigset_t none;
  sigemptyset(&none);
  const int ready = setpgid(0, 0) == 0 && machine_id_spawn_bind_begin(&binding, plan->kinds) &&
                    (null = open("/dev/null", O_RDWR | O_NOCTTY)) >= 0 && dup2(null, 0) == 0 &&
                    dup2(null, 2) == 2 && dup2(plan->request->output, 1) == 1 &&
                    fcntl(1, F_SETFL, fcntl(1, F_GETFL) & ~O_NONBLOCK) == 0;
  if (ready) {
    close_from_3();
    if (sigprocmask(SIG_SETMASK, &none, NULL) == 0) {
      execve(plan->request->file, plan->request->argv, environ);
    }
  }
  plan->error = errno != 0 ? errno : EINVAL;
  _exit(127);
}

/* AddressSanitizer's, defined only in a program built with it: the
   child's frames leave their red zones marked on its stack, which this
   thread's later frames reuse once the child has gone. */
void __asan_unpoison_memory_region(void const volatile* address, size_t size) __attribute__((weak));

/* Clones child_main with these flags; the child's pid, or -1 (errno set). */
static pid_t clone_child(child_plan* plan, int flags, int* watch) {
  /* The stack grows down on every architecture Linux builds this for but
     HP PA-RISC, which the library does not target. */
  union {
    char bytes[child_stack_size];
    long double aligned; /* the strictest alignment a call needs */
  } stack;
  const pid_t pid =
      clone(child_main, stack.bytes + sizeof stack.bytes, flags, plan, watch, NULL, NULL);
  if (__asan_unpoison_memory_region) __asan_unpoison_memory_region(stack.bytes, sizeof stack.bytes);
  return pid;
}

/* Starts the child (every signal blocked in this thread, so that no
   handler of the caller's runs on the child's stack) with a pidfd where
   the kernel gives one (before Linux 5.2 the flag is ignored and watch
   stays -1), else without. */
static pid_t start_child(child_plan* plan, int* watch) {
  const int flags = CLONE_VM | CLONE_VFORK | SIGCHLD;
  *watch = -1;
  pid_t pid = clone_child(plan, flags | clone_pidfd, watch);
  /* A filter may refuse the pidfd flag alone: then held by number. */
  if (pid < 0 && (errno == EINVAL || errno == EPERM || errno == ENOSYS)) {
    *watch = -1;
    pid = clone_child(plan, flags, watch);
  }
  return pid;
}

machine_id_status machine_id_spawn_start(const spawn_request* request, pid_t* pid, int* watch) {
  *watch = -1;
  machine_id_kinds room;
  const machine_id_kinds* kinds = machine_id_kinds_of_system_in(&room);
  child_plan plan = {request, kinds, 0};
  *pid = start_child(&plan, watch);
  if (*pid < 0) return machine_id_not_started;
  if (plan.error == 0) return machine_id_read;
  /* It could not become the helper and has exited: left, held as it is,
     for the caller to reap. */
  return machine_id_not_started;
}

size_t machine_id_spawn_own_executable(char* path, size_t capacity) {
  const ssize_t n = readlink("/proc/self/exe", path, capacity);
  /* readlink does not say when it cut the name short: a full buffer may be. */
  if (n <= 0 || (size_t)n >= capacity || path[0] != '/') return 0;
  path[n] = '\0';
  return (size_t)n;
}

int machine_id_spawn_watch_signal(int watch, int signal) {
  return syscall(SYS_pidfd_send_signal, watch, signal, NULL, 0) == 0;
}

int machine_id_spawn_watch_signal_group(int watch, int signal) {
  return syscall(SYS_pidfd_send_signal, watch, signal, NULL, signal_process_group) == 0;
}

int machine_id_spawn_watch_wait(int watch, siginfo_t* info, int options) {
  return waitid((idtype_t)id_pidfd, (id_t)watch, info, options);
}
