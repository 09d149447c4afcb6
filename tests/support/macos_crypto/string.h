/* SPDX-License-Identifier: MIT */
/* This host's <string.h>, and memset_s as macOS declares it when asked for,
   for the macOS crypto source compiled on this host. */
#include_next <string.h>

#if defined(__STDC_WANT_LIB_EXT1__) && __STDC_WANT_LIB_EXT1__ >= 1
typedef size_t rsize_t;
typedef int errno_t;
errno_t memset_s(void* bytes, rsize_t limit, int c, rsize_t count);
#endif
