/* SPDX-License-Identifier: MIT */
/* What the library's sources use of <sys/stat.h>, as macOS defines it on
   both slices (the 64-bit inode layout, LP64), for the build without an
   SDK. */
#ifndef MACHINE_ID_MACOS_SYS_STAT_H
#define MACHINE_ID_MACOS_SYS_STAT_H

#include <stdint.h>
#include <sys/types.h>
#include <time.h>

struct stat {
  int32_t st_dev;
  mode_t st_mode;
  uint16_t st_nlink;
  uint64_t st_ino;
  uid_t st_uid;
  uint32_t st_gid;
  int32_t st_rdev;
  struct timespec st_atimespec;
  struct timespec st_mtimespec;
  struct timespec st_ctimespec;
  struct timespec st_birthtimespec;
  int64_t st_size;
  int64_t st_blocks;
  int32_t st_blksize;
  uint32_t st_flags;
  uint32_t st_gen;
  int32_t st_lspare;
  int64_t st_qspare[2];
};

#define S_IFMT 0170000
#define S_IFDIR 0040000
#define S_IFREG 0100000
#define S_IFLNK 0120000
#define S_ISVTX 0001000
#define S_IWGRP 0000020
#define S_IWOTH 0000002
#define S_ISDIR(mode) (((mode) & S_IFMT) == S_IFDIR)
#define S_ISREG(mode) (((mode) & S_IFMT) == S_IFREG)
#define S_ISLNK(mode) (((mode) & S_IFMT) == S_IFLNK)

/* The x86-64 slice's system library keeps the older layout's lstat under
   the plain name: the 64-bit inode one has a name of its own there. */
#if defined(__x86_64__)
int lstat(const char* restrict path, struct stat* restrict entry) __asm("_lstat$INODE64");
#else
int lstat(const char* restrict path, struct stat* restrict entry);
#endif

#endif
