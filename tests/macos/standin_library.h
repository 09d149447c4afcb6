/* SPDX-License-Identifier: MIT */
/* A Linux stand-in for one macOS library: its install name and the address
   here of each symbol a Mach-O program may bind to it. */
#ifndef MACHO_STANDIN_LIBRARY_H
#define MACHO_STANDIN_LIBRARY_H

#include <stddef.h>

struct standin_symbol {
  const char* name; /* as the Mach-O file names it, with its leading underscore */
  void* address;
};

struct standin_library {
  const char* install_name;
  const struct standin_symbol* symbols;
  size_t count;
};

/* libSystem: glibc, and the few names that only macOS has. */
extern const struct standin_library standin_libsystem;
/* libobjc: GCC's object runtime, with an objc_msgSend of our own. */
extern const struct standin_library standin_libobjc;
/* Foundation: GNUstep Base, linked in whole; nothing binds to it by name. */
extern const struct standin_library standin_foundation;
/* I/O Kit: a fake registry (fake_iokit.c). */
extern const struct standin_library standin_iokit;

#endif
