/* SPDX-License-Identifier: MIT
   POSIX: whether a helper found by a bare name may be started (the rule of
   the folders that hold it), and the public call that tells where a bare
   name leads. */

#define _XOPEN_SOURCE 700 /* S_ISVTX */

#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "helper_process.h"

/* Links followed from the helper's name to its file, at most; the room a
   call's own lookup has (helper_process_posix.c). */
enum { most_links = 8, lookup_capacity = 4096 };

/* The rule for one entry on the way to the helper: the caller's or root's,
   and writable by its owner alone; a folder that others may write to only
   when it is sticky (as /tmp is), whose entries they cannot then remove or
   replace. A link, whose own mode means nothing, by its owner alone. */
static int entry_trusted(const struct stat* entry, uid_t caller) {
  if (entry->st_uid != caller && entry->st_uid != 0) return 0;
  const int others_write = (entry->st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (S_ISLNK(entry->st_mode)) return 1;
  if (S_ISDIR(entry->st_mode)) return !others_write || (entry->st_mode & S_ISVTX) != 0;
  return !others_write;
}

/* Looks at every folder of path (absolute, in room for PATH_MAX bytes) from
   the root down, without following a link: each must be a folder that
   entry_trusted keeps. Whoever else could change what a later name means
   is ruled out by the looks before it, so nobody but the caller's user or
   root can change the way once looked at. */
static machine_id_status folders_trusted(char* path, uid_t caller) {
  struct stat entry;
  if (path[0] != '/') return machine_id_untrusted;
  if (lstat("/", &entry) != 0) return machine_id_not_started;
  if (!S_ISDIR(entry.st_mode) || !entry_trusted(&entry, caller)) return machine_id_untrusted;
  char* const last = strrchr(path, '/');
  for (char* at = strchr(path + 1, '/'); at != NULL && at <= last; at = strchr(at + 1, '/')) {
    *at = '\0';
    const int looked = lstat(path, &entry);
    *at = '/';
    if (looked != 0) return machine_id_not_started;
    if (!S_ISDIR(entry.st_mode) || !entry_trusted(&entry, caller)) return machine_id_untrusted;
  }
  return machine_id_read;
}

machine_id_status machine_id_helper_trusted(helper_name file) {
  const uid_t caller = geteuid();
  char path[PATH_MAX], target[PATH_MAX];
  const size_t length = strlen(file.utf8);
  if (length >= sizeof path) return machine_id_not_started;
  memcpy(path, file.utf8, length + 1);
  for (int links = 0; links <= most_links; ++links) {
    const machine_id_status folders = folders_trusted(path, caller);
    if (folders != machine_id_read) return folders;
    struct stat entry;
    if (lstat(path, &entry) != 0) return machine_id_not_started; /* missing */
    if (!entry_trusted(&entry, caller)) return machine_id_untrusted;
    if (S_ISREG(entry.st_mode)) return machine_id_read;
    if (!S_ISLNK(entry.st_mode)) return machine_id_not_started; /* no program */
    /* A link, itself safe where it lies: the same rule for where it leads,
       from its own folder when it is relative. */
    const ssize_t n = readlink(path, target, sizeof target);
    if (n <= 0 || (size_t)n >= sizeof target) return machine_id_not_started;
    const size_t folder = target[0] == '/' ? 0 : (size_t)(strrchr(path, '/') - path) + 1;
    if (folder + (size_t)n >= sizeof path) return machine_id_not_started;
    memcpy(path + folder, target, (size_t)n);
    path[folder + (size_t)n] = '\0';
  }
  return machine_id_not_started; /* a loop of links, as the system would find */
}

machine_id_status machine_id_locate(const char* helper, int beside_module, char* path,
                                    size_t capacity) {
  char units[lookup_capacity];
  const helper_name name = {helper, NULL, beside_module != 0};
  const machine_id_path_room room = {units, NULL, sizeof units}, told = {path, NULL, capacity};
  return machine_id_helper_locate_into(name, room, told);
}
