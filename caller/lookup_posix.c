/* SPDX-License-Identifier: MIT
   POSIX: the lookup's mechanics (paths in UTF-8, the program's own path),
   whether a helper found by a bare name may be started (the rule of the
   folders that hold it), and a found file written out for
   machine_id_locate. */

#define _XOPEN_SOURCE 700 /* S_ISVTX */

#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "helper_process.h"
#include "spawn_setup.h"

/* Links followed on the way to the helper, at most (macOS's own limit). */
enum { most_links = 32 };

machine_id_status machine_id_helper_in_units(helper_name helper, machine_id_lookup_storage* storage,
                                             helper_name* name) {
  (void)storage; /* a name's bytes are what the system takes */
  *name = helper;
  return machine_id_read;
}

machine_id_path_buffer machine_id_helper_buffer(machine_id_lookup_storage* storage) {
  const machine_id_path_buffer buffer = {storage->file, NULL, sizeof storage->file};
  return buffer;
}

size_t machine_id_helper_path_limit(void) { return PATH_MAX; }

int machine_id_helper_separates(helper_name path, size_t at) { return path.utf8[at] == '/'; }

size_t machine_id_helper_own_path(machine_id_path_buffer buffer) {
  return machine_id_spawn_own_executable(buffer.utf8, buffer.capacity);
}

/* The rule for one entry on the way to the helper: the caller's or root's,
   and writable by its owner alone; a folder that others may write to only
   when it is sticky (as /tmp is), whose entries they cannot then remove or
   replace. A link, whose own mode means nothing, by its owner alone. */
static int entry_trusted(const struct stat* entry, uid_t caller) {
  if (entry->st_uid != caller && entry->st_uid != 0) return 0;
  if (S_ISLNK(entry->st_mode)) return 1;
  const int others_write = (entry->st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (S_ISDIR(entry->st_mode)) return !others_write || (entry->st_mode & S_ISVTX) != 0;
  return !others_write;
}

/* Looks at each entry of path (absolute) from the root down, without
   following a link, each as entry_trusted rules: machine_id_read when they
   all keep the rule and the last is a regular file, else why not; stops at
   a link that keeps it, with *link_end just past its name. Whoever else
   could change what a later name means is ruled out by the looks before
   it, so once an entry is looked at nobody but the caller's user or root
   can change the way to it before the helper starts. */
static machine_id_status walk(char* path, uid_t caller, size_t* link_end) {
  struct stat entry;
  if (path[0] != '/') return machine_id_untrusted;
  if (lstat("/", &entry) != 0) return machine_id_not_started;
  if (!S_ISDIR(entry.st_mode) || !entry_trusted(&entry, caller)) return machine_id_untrusted;
  size_t at = 1;
  for (;;) {
    size_t end = at;
    while (path[end] != '\0' && path[end] != '/') ++end;
    const char after = path[end];
    if (end == at && after == '\0') return machine_id_not_started; /* a folder: no program */
    if (end > at) {
      path[end] = '\0';
      const int looked = lstat(path, &entry);
      path[end] = after;
      if (looked != 0) return machine_id_not_started; /* missing, or out of reach */
      if (!entry_trusted(&entry, caller)) return machine_id_untrusted;
      if (S_ISLNK(entry.st_mode)) {
        *link_end = end;
        return machine_id_read;
      }
      if (after == '\0') return S_ISREG(entry.st_mode) ? machine_id_read : machine_id_not_started;
      if (!S_ISDIR(entry.st_mode)) return machine_id_not_started;
    }
    at = end + 1;
  }
}

/* Puts in place of the link that ends at link_end in path (a buffer of
   PATH_MAX bytes) what it holds, taken from the link's own folder when it
   is relative, as the system follows it; 0 if that does not fit. */
static int follow(char* path, size_t link_end) {
  char target[PATH_MAX];
  const char after = path[link_end];
  path[link_end] = '\0';
  const ssize_t n = readlink(path, target, sizeof target);
  path[link_end] = after;
  const size_t rest = strlen(path + link_end);
  if (n <= 0 || (size_t)n + rest >= sizeof target) return 0;
  memcpy(target + n, path + link_end, rest + 1);
  size_t folder = 0;
  if (target[0] != '/') {
    folder = link_end;
    while (path[folder - 1] != '/') --folder;
  }
  if (folder + (size_t)n + rest >= PATH_MAX) return 0;
  memcpy(path + folder, target, (size_t)n + rest + 1);
  return 1;
}

machine_id_status machine_id_helper_trusted(helper_name file) {
  const uid_t caller = geteuid();
  char path[PATH_MAX];
  const size_t length = strlen(file.utf8);
  if (length >= sizeof path) return machine_id_not_started;
  memcpy(path, file.utf8, length + 1);
  for (int links = 0; links <= most_links; ++links) {
    size_t link_end = 0;
    const machine_id_status status = walk(path, caller, &link_end);
    if (status != machine_id_read || link_end == 0) return status;
    if (!follow(path, link_end)) return machine_id_not_started;
  }
  return machine_id_not_started; /* a loop of links, as the system would find */
}

int machine_id_helper_tell(helper_name file, machine_id_path_buffer told) {
  const size_t length = strlen(file.utf8);
  if (length >= told.capacity) return 0;
  memcpy(told.utf8, file.utf8, length + 1);
  return 1;
}
