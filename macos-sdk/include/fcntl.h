/* SPDX-License-Identifier: MIT */
/* What the library's sources use of <fcntl.h>, with macOS's values, for the
   build without an SDK. */
#ifndef MACHINE_ID_MACOS_FCNTL_H
#define MACHINE_ID_MACOS_FCNTL_H

#include <sys/types.h>

#define O_RDONLY 0x0000
#define O_WRONLY 0x0001
#define O_RDWR 0x0002
#define O_NONBLOCK 0x0004
#define O_NOCTTY 0x20000
#define O_CLOEXEC 0x01000000 /* 10.7 */

#define F_GETFD 1
#define F_SETFD 2
#define F_GETFL 3
#define F_SETFL 4
#define F_DUPFD_CLOEXEC 67 /* 10.7 */
#define FD_CLOEXEC 1

int open(const char* path, int flags, ...);
int fcntl(int fd, int command, ...);

#endif
