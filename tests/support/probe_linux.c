/* SPDX-License-Identifier: MIT
   A fake helper that reports how it was started: its arguments, the
   processors it may run on, whether it leads its own process group, the
   signals it ignores and blocks, whether its stdout blocks, and its open
   descriptors (without /proc, their numbers alone). Named "hang" it
   never ends, "flood" it writes without end, "silent" it writes nothing,
   "exit3" it writes a word and exits with status 3, "nulbyte" it writes text
   with a NUL byte inside, "writes-on" it writes a word and leaves a process
   that, once the probe has ended, writes 300,000 bytes one at a time
   without a pause. PROBE_PID_FILE, when set, gets its process ID
   first, on a line of its own. */

#define _GNU_SOURCE

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int named(const char* argv0, const char* name) {
  const char* base = strrchr(argv0, '/');
  return strcmp(base != NULL ? base + 1 : argv0, name) == 0;
}

/* The hexadecimal mask after "field:\t" in /proc/self/status, as written. */
static void print_status_mask(const char* field) {
  FILE* status = fopen("/proc/self/status", "r");
  char line[256];
  const size_t length = strlen(field);
  while (status != NULL && fgets(line, sizeof line, status) != NULL) {
    if (strncmp(line, field, length) == 0 && line[length] == ':') {
      line[strcspn(line, "\n")] = '\0';
      printf(" %s %s", field, line + length + 1 + strspn(line + length + 1, " \t"));
    }
  }
  if (status != NULL) fclose(status);
}

int main(int argc, char** argv) {
  const char* pid_file = getenv("PROBE_PID_FILE");
  if (pid_file != NULL) {
    FILE* f = fopen(pid_file, "a");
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
  if (named(argv[0], "exit3")) {
    fputs("word", stdout);
    return 3;
  }
  if (named(argv[0], "writes-on")) {
    /* The pipe's end reaches the descendant when the probe has ended. */
    int ended[2];
    if (pipe(ended) != 0) return 1;
    const pid_t descendant = fork();
    if (descendant < 0) return 1;
    if (descendant == 0) {
      close(ended[1]);
      char byte;
      while (read(ended[0], &byte, 1) > 0) {
      }
      for (int i = 0; i < 300000; ++i) {
        if (write(1, "x", 1) != 1) break;
      }
      _exit(0);
    }
    FILE* f = pid_file != NULL ? fopen(pid_file, "a") : NULL;
    if (f != NULL) {
      fprintf(f, "%ld\n", (long)descendant);
      fclose(f);
    }
    fputs("ID", stdout);
    return 0;
  }
  if (named(argv[0], "nulbyte")) {
    fwrite("abc\0def", 1, 7, stdout);
    return 0;
  }
  printf("argc %d", argc);
  for (int i = 1; i < argc; ++i) printf(" %s", argv[i]);
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  printf(" | cpus");
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &cpus)) printf(" %d", cpu);
  }
  printf(" | group %s |", getpgrp() == getpid() ? "own" : "caller's");
  print_status_mask("SigIgn");
  print_status_mask("SigBlk");
  const int stdout_flags = fcntl(1, F_GETFL);
  printf(" | stdout %s", stdout_flags < 0                   ? "unknown"
                         : (stdout_flags & O_NONBLOCK) != 0 ? "non-blocking"
                                                            : "blocking");
  printf(" | fds");
  DIR* fds = opendir("/proc/self/fd");
  if (fds == NULL) {
    /* Without /proc: the open numbers below 4096, by what they are not. */
    for (int fd = 0; fd < 4096; ++fd) {
      if (fcntl(fd, F_GETFD) != -1) printf(" %d:?", fd);
    }
    return 0;
  }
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
