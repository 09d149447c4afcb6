/* SPDX-License-Identifier: MIT */
/* What the library's sources use of <poll.h>, with macOS's values, for the
   build without an SDK. */
#ifndef MACHINE_ID_MACOS_POLL_H
#define MACHINE_ID_MACOS_POLL_H

struct pollfd {
  int fd;
  short events;
  short revents;
};
typedef unsigned int nfds_t;

#define POLLIN 0x0001

int poll(struct pollfd* fds, nfds_t count, int timeout_ms);

#endif
