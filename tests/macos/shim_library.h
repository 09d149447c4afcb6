/* SPDX-License-Identifier: MIT */
/* A Linux shim for one macOS library: its install name and the address
   here of each symbol a Mach-O program may bind to it. */
#ifndef MACHO_SHIM_LIBRARY_H
#define MACHO_SHIM_LIBRARY_H

#include <stddef.h>

struct shim_symbol {
  const char* name; /* as the Mach-O file names it, with its leading underscore */
  void* address;
};

struct shim_library {
  const char* install_name;
  const struct shim_symbol* symbols;
  size_t count;
};

/* libSystem: glibc, and the few names that only macOS has. */
extern const struct shim_library shim_libsystem;
/* libobjc: GCC's object runtime, with an objc_msgSend of our own. */
extern const struct shim_library shim_libobjc;
/* Foundation: GNUstep Base, linked in whole; nothing binds to it by name. */
extern const struct shim_library shim_foundation;
/* I/O Kit: a fake registry (fake_iokit.c). */
extern const struct shim_library shim_iokit;

#endif
