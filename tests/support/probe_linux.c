/* SPDX-License-Identifier: MIT
   A stand-in helper that reports how it was started: its arguments, the
   processors it may run on and its open descriptors. Named "hang" it never
   ends, "flood" it writes without end, "silent" it writes nothing.
   PROBE_PID_FILE, when set, gets its process ID first. */

#define _GNU_SOURCE

#include <dirent.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int named(const char* argv0, const char* name) {
  const char* base = strrchr(argv0, '/');
  return strcmp(base != NULL ? base + 1 : argv0, name) == 0;
}

int main(int argc, char** argv) {
  const char* pid_file = getenv("PROBE_PID_FILE");
  if (pid_file != NULL) {
    FILE* f = fopen(pid_file, "w");
    if (f == NULL) return 1;
    fprintf(f, "%ld\n", (long)getpid());
    fclose(f);
  }
  if (named(argv[0], "hang")) {
    for (;;) pause();
  }
  if (named(argv[0], "silent")) return 0;
  if (named(argv[0], "flood")) {
    for (;;) fputs("flood ", stdout);
  }
  printf("argc %d", argc);
  for (int i = 1; i < argc; ++i) printf(" %s", argv[i]);
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  printf(" | cpus");
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &cpus)) printf(" %d", cpu);
  }
  printf(" | fds");
  DIR* fds = opendir("/proc/self/fd");
  if (fds == NULL) return 1;
  for (struct dirent* e; (e = readdir(fds)) != NULL;) {
    if (e->d_name[0] == '.' || atoi(e->d_name) == dirfd(fds)) continue;
    char link[64], target[256];
    snprintf(link, sizeof link, "/proc/self/fd/%s", e->d_name);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    target[n < 0 ? 0 : n] = '\0';
    printf(" %s:%s", e->d_name, strncmp(target, "pipe:", 5) == 0 ? "pipe" : target);
  }
  closedir(fds);
  return 0;
}
