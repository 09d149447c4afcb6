/* SPDX-License-Identifier: MIT */
/* What the caller's sources use of <pthread.h>, with macOS's values, for the
   build without an SDK. */
#ifndef MACHINE_ID_MACOS_PTHREAD_H
#define MACHINE_ID_MACOS_PTHREAD_H

#define PTHREAD_CANCEL_ENABLE 0x01
#define PTHREAD_CANCEL_DISABLE 0x00

int pthread_setcancelstate(int state, int* old_state);

#endif
