/* SPDX-License-Identifier: MIT */
/* The macOS release that brought a function, for the build without an SDK:
   built for an older one with -Werror=unguarded-availability, a call to it
   fails to compile, so a slice's minimum version cannot fall below what it
   calls. */
#ifndef MACHINE_ID_MACOS_AVAILABILITY_H
#define MACHINE_ID_MACOS_AVAILABILITY_H

#define MACOS_SINCE(version) __attribute__((availability(macos, introduced = version)))

#endif
