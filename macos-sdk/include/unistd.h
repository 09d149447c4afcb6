/* SPDX-License-Identifier: MIT */
/* What the library's sources use of <unistd.h>, for the build without an SDK. */
#ifndef MACHINE_ID_MACOS_UNISTD_H
#define MACHINE_ID_MACOS_UNISTD_H

#include <sys/types.h>

ssize_t read(int fd, void* buffer, size_t size);
int close(int fd);
int pipe(int fds[2]);
uid_t geteuid(void);
ssize_t readlink(const char* restrict path, char* restrict target, size_t size);

#endif
