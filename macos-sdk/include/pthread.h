/* SPDX-License-Identifier: MIT */
/* What the library's sources and the Node.js add-on use of <pthread.h>, with
   macOS's 64-bit layouts and values, for the build without an SDK. */
#ifndef MACHINE_ID_MACOS_PTHREAD_H
#define MACHINE_ID_MACOS_PTHREAD_H

#include <sys/types.h>

typedef struct machine_id_macos_pthread* pthread_t;
typedef struct {
  long signature;
  char opaque[56];
} pthread_attr_t;
typedef struct {
  long signature;
  char opaque[56];
} pthread_mutex_t;
typedef struct {
  long signature;
  char opaque[8];
} pthread_mutexattr_t;
typedef struct {
  long signature;
  char opaque[40];
} pthread_cond_t;
typedef struct {
  long signature;
  char opaque[8];
} pthread_condattr_t;

#define PTHREAD_CREATE_DETACHED 2
#define PTHREAD_CANCEL_ENABLE 0x01
#define PTHREAD_CANCEL_DISABLE 0x00

int pthread_setcancelstate(int state, int* old_state);
int pthread_attr_init(pthread_attr_t* attributes);
int pthread_attr_destroy(pthread_attr_t* attributes);
int pthread_attr_setdetachstate(pthread_attr_t* attributes, int state);
int pthread_create(pthread_t* restrict thread, const pthread_attr_t* restrict attributes,
                   void* (*run)(void*), void* restrict argument);
int pthread_mutex_init(pthread_mutex_t* restrict mutex,
                       const pthread_mutexattr_t* restrict attributes);
int pthread_mutex_destroy(pthread_mutex_t* mutex);
int pthread_mutex_lock(pthread_mutex_t* mutex);
int pthread_mutex_unlock(pthread_mutex_t* mutex);
int pthread_cond_init(pthread_cond_t* restrict condition,
                      const pthread_condattr_t* restrict attributes);
int pthread_cond_destroy(pthread_cond_t* condition);
int pthread_cond_broadcast(pthread_cond_t* condition);
int pthread_cond_wait(pthread_cond_t* restrict condition, pthread_mutex_t* restrict mutex);

#endif
