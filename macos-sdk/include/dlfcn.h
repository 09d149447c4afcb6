/* SPDX-License-Identifier: MIT */
/* What the library's sources use of <dlfcn.h>, for the build without an SDK. */
#ifndef MACHINE_ID_MACOS_DLFCN_H
#define MACHINE_ID_MACOS_DLFCN_H

/* The image that holds an address, and the nearest symbol below it. */
typedef struct dl_info {
  const char* dli_fname; /* the path the image was loaded by */
  void* dli_fbase;       /* where the image starts */
  const char* dli_sname; /* the nearest symbol, or NULL */
  void* dli_saddr;       /* its address, or NULL */
} Dl_info;

/* Fills info for the image that holds address; 0 if no image holds it. */
int dladdr(const void* address, Dl_info* info);

#endif
