/* SPDX-License-Identifier: MIT */
/* What the library's sources use of <errno.h>, with macOS's values, for the
   build without an SDK: errno is the calling thread's, through __error. */
#ifndef MACHINE_ID_MACOS_ERRNO_H
#define MACHINE_ID_MACOS_ERRNO_H

int* __error(void);
#define errno (*__error())

#define EPERM 1
#define ESRCH 3
#define EINTR 4
#define ECHILD 10
#define EAGAIN 35
#define EWOULDBLOCK EAGAIN
#define ENOSYS 78

#endif
