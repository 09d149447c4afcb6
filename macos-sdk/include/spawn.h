/* SPDX-License-Identifier: MIT */
/* What the library's sources use of <spawn.h>, with macOS's values, for the
   build without an SDK: both object types are pointers there. */
#ifndef MACHINE_ID_MACOS_SPAWN_H
#define MACHINE_ID_MACOS_SPAWN_H

#include <signal.h>
#include <sys/types.h>

typedef void* posix_spawnattr_t;
typedef void* posix_spawn_file_actions_t;

#define POSIX_SPAWN_SETPGROUP 0x0002
#define POSIX_SPAWN_SETSIGDEF 0x0004
#define POSIX_SPAWN_SETSIGMASK 0x0008
#define POSIX_SPAWN_CLOEXEC_DEFAULT 0x4000 /* 10.7 */

int posix_spawn(pid_t* restrict pid, const char* restrict path,
                const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* restrict attributes, char* const argv[restrict],
                char* const envp[restrict]);
int posix_spawnp(pid_t* restrict pid, const char* restrict file,
                 const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* restrict attributes, char* const argv[restrict],
                 char* const envp[restrict]);

int posix_spawn_file_actions_init(posix_spawn_file_actions_t* actions);
int posix_spawn_file_actions_destroy(posix_spawn_file_actions_t* actions);
int posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t* actions, int fd, int new_fd);
int posix_spawn_file_actions_addopen(posix_spawn_file_actions_t* restrict actions, int fd,
                                     const char* restrict path, int flags, mode_t mode);

int posix_spawnattr_init(posix_spawnattr_t* attributes);
int posix_spawnattr_destroy(posix_spawnattr_t* attributes);
int posix_spawnattr_getflags(const posix_spawnattr_t* restrict attributes, short* restrict flags);
int posix_spawnattr_setflags(posix_spawnattr_t* attributes, short flags);
int posix_spawnattr_setpgroup(posix_spawnattr_t* attributes, pid_t group);
int posix_spawnattr_setsigmask(posix_spawnattr_t* restrict attributes,
                               const sigset_t* restrict mask);
int posix_spawnattr_setsigdefault(posix_spawnattr_t* restrict attributes,
                                  const sigset_t* restrict signals);

#endif
