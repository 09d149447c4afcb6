/* SPDX-License-Identifier: MIT */
/* <spawn.h> as macOS has it, for compiling the macOS spawn set-up on any
   host: its values, and the attribute calls a test fakes. */
#ifndef MACHINE_ID_TEST_MACOS_SPAWN_H
#define MACHINE_ID_TEST_MACOS_SPAWN_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void* posix_spawnattr_t;
typedef void* posix_spawn_file_actions_t;

#define POSIX_SPAWN_SETSIGDEF 0x0004
#define POSIX_SPAWN_SETSIGMASK 0x0008
#define POSIX_SPAWN_CLOEXEC_DEFAULT 0x4000

int posix_spawnattr_getflags(const posix_spawnattr_t* attributes, short* flags);
int posix_spawnattr_setflags(posix_spawnattr_t* attributes, short flags);

#ifdef __cplusplus
}
#endif

#endif
