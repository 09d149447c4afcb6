/* SPDX-License-Identifier: MIT */
#ifndef MACHINE_ID_QUERY_H
#define MACHINE_ID_QUERY_H

/* The calling program's way to the helpers: start one with a fresh
   challenge and its response, on one kind of core, and read what it
   writes. C99 or C++; Windows and POSIX. Every function may be called from
   several threads at once, and in a fork's child whatever the parent's
   threads were doing; on Linux a call needs at most 40 KB of the calling
   thread's stack (the helper's child runs on a mapping of its own until it
   starts the helper).

   On POSIX a call holds a child from the helper's start to its reaping and,
   as posix_spawn, is no cancellation point there: cancellation is held off
   for that span and the lookup before it (the thread's state given back
   after it), so a cancel sent before or during it acts at the thread's
   next cancellation point after the call, which has ended everything it
   started. Only the draw of a fresh challenge, before anything is started
   (the keyed calls and machine_id_key_fresh_challenge), may be a
   cancellation point. A call leaves errno as it found it on every status
   but machine_id_no_random. A call ends by its helper or its deadline: a
   wait cut short by a signal, or failing for a moment (the system short of
   memory), is made again. */

#include <stddef.h>
#include <stdint.h>

#include "machine_id_version.h"
#ifdef _WIN32
#include <wchar.h>
#endif

/* The calling convention of every function here, written out: C's, the
   one the library is built with, so that a 32-bit Windows program whose
   default is another (/Gz, /Gr) still calls it right. */
#ifdef _WIN32
#define MACHINE_ID_CALL __cdecl
#else
#define MACHINE_ID_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What a call came to: the one reference for what each status means.
   machine-id exits with the same numbers (and 64 on a usage error, 74 when
   its stdout could not be written). On every status but machine_id_read,
   out holds "" (when there is an out). */
typedef enum machine_id_status {
  /* the helper exited with status 0 and wrote text with no NUL byte: the
     identifier is in out */
  machine_id_read = 0,
  /* it exited with status 0 and wrote nothing: another key, or no
     identifier on that machine */
  machine_id_refused = 1,
  /* no such helper (for a bare name: none beside the calling program), or
     it could not be started, or bound where the processors' kinds ask it
     (see machine_id_query_keyed) */
  machine_id_not_started = 2,
  /* it did not end within the timeout and was ended with all it started,
     or left running where the caller may not signal it (it made itself
     another user's); a timeout of 0 starts nothing */
  machine_id_timed_out = 3,
  /* it wrote more than out holds (capacity - 1 bytes) and was ended, or
     left running where the caller may not signal it */
  machine_id_too_long = 4,
  /* it died by a signal, exited with another status, or wrote a NUL byte:
     what it wrote is no identifier */
  machine_id_failed = 5,
  /* the system's random source failed: nothing was started, no fixed pair
     sent */
  machine_id_no_random = 6,
  /* a NULL or empty helper, a NULL or zero-size out, or a path that is not
     UTF-8 (Windows) or does not fit: nothing was started. A missing helper
     or out is told before a timeout of 0 (machine_id_timed_out); a path's
     form is looked at only after it */
  machine_id_bad_argument = 7,
  /* the system's crypto failed: no identifier derived (machine_id_derived.h
     alone); on Linux also Nettle not loaded, which the next derivation
     tries again */
  machine_id_crypto_failed = 8,
  /* a NULL key or one the library refuses (machine_id_key_band): nothing
     was started. Told after a bad argument, before a timeout of 0 */
  machine_id_bad_key = 9,
  /* POSIX: the file a bare name leads to, or a folder on its way, is
     another user's or writable by others, so that someone else could have
     put it there or replaced it: nothing was started (see
     machine_id_query_keyed) */
  machine_id_untrusted = 10
} machine_id_status;

/* A handshake key: the four constants the helpers were built with
   (HANDSHAKE_FIRST_MASK, HANDSHAKE_MULTIPLIER, HANDSHAKE_SECOND_MASK,
   HANDSHAKE_ADDEND). Given at run time to the calls below that take one:
   the library holds no key of its own. A program built with the kit's key
   header has its tree's key compiled into its own code (machine_id_caller.h). */
typedef struct machine_id_key {
  uint32_t first_mask;
  uint32_t multiplier;
  uint32_t second_mask;
  uint32_t addend;
} machine_id_key;

/* The k of key's band [-2^k, 2^k), the widest such band of challenges both
   helpers answer alike, from 12 to 30; or -1 for a key the library refuses:
   NULL, a constant of 2^31 or more, a multiplier or addend of 0, or a band
   narrower than [-2^12, 2^12), in which a recorded pair comes round too
   often for a challenge to be fresh. The keys configure accepts, and no
   others: those it warns of (a band below [-2^16, 2^16), from 12 to 15 here)
   too, for a caller to warn of in its turn. */
int MACHINE_ID_CALL machine_id_key_band(const machine_id_key* key);

/* Puts in challenge a fresh challenge from the system's random source,
   drawn uniformly from key's band; returns 1, or 0 (challenge untouched) if
   the source fails or the library refuses the key. */
int MACHINE_ID_CALL machine_id_key_fresh_challenge(const machine_id_key* key, int32_t* challenge);

/* The response to challenge under key, as a decimal argument takes it: the
   formula's exact value for a challenge of the band, for any other the low
   32 bits that cpu-fingerprint accepts; 0 for a key the library refuses. */
int32_t MACHINE_ID_CALL machine_id_key_response(const machine_id_key* key, int32_t challenge);

/* Starts helper with a fresh challenge from the system's random source,
   drawn from key's band, and its response under key (machine_id_bad_key
   for a key the library refuses), reads its output into out as a NUL-terminated text of at
   most capacity - 1 bytes, and waits for it to end, at most timeout_ms
   milliseconds in all, counted from before the helper is looked for (0
   starts nothing). An identifier is what a helper
   that ended with status 0 wrote: non-empty text with no NUL byte. out
   holds "" on every other status (when out is not NULL and capacity > 0).

   helper is UTF-8. A name with no directory in it ("cpu-fingerprint.exe";
   on Windows without '\\', '/' or a drive like "C:") is the file of that
   name in the folder of the calling program's own executable, never the
   working directory or PATH, either of which could hold a planted program.
   A path with a directory is taken as it is given, a relative one from the
   working directory. On POSIX the path's bytes go to the system unchanged. The
   folder is the executable's as the system names it: beside the target of
   a symbolic link, beside the hard link the program was started by; on
   Linux it is read from /proc (without /proc, as in a bare chroot, or for
   a program started through ld.so, a bare name is not started).

   Whoever may add files to that folder, or remove and remake it, chooses
   the helper: on POSIX a bare name's file is started only where nobody but
   the caller (its effective user) and root can have put it there, else
   machine_id_untrusted. The file, every folder above it up to the root,
   and every symbolic link on the way from the name to the file (followed
   as the system follows them, 32 at most, each the caller's or root's, the
   folders of where it leads held to the same rule) must be the caller's or
   root's, and the file and the folders writable by their owner alone (by
   the mode's bits; a POSIX ACL shows in the group bits on Linux, a macOS
   ACL is not read), a sticky folder (as /tmp is) excepted, whose entries
   others cannot remove or replace. Each entry is looked at without
   following a link, from the root down: once one is looked at, only the
   caller's user or root can change what the names below it mean before
   the helper starts. A path with a directory is the caller's own choice
   and is not looked at. Windows checks only that the file is there: its
   folders' access lists are not read.

   The binding, one rule on every platform. Where the system's processors
   are of several kinds (a core type with a last-level cache: the
   performance and efficiency cores of a hybrid processor), whose
   identifiers differ, every call's helper runs on the kind of the lowest
   processor the caller may use, on those of its processors the caller may
   use, whatever the caller's own binding, and writes that kind's
   identifier: processor 0's, unless the system confines the caller (a
   cpuset, a Windows job's affinity) to processors without it. Where the
   kinds are unknown (read on the calling thread, once per process, from
   sysfs or GetLogicalProcessorInformationEx; a file that is not a regular
   one, or a /sys/devices on a file system whose reads may wait on another
   process or machine, FUSE or a network file system, leaves them unknown)
   the helper runs on that lowest processor alone, so that its identifier
   is the one it would be with the kinds known; calls made at once then
   take turns on it. Where the system refuses the binding, the kinds known
   or not (a sandbox that refuses sched_setaffinity or
   SetProcessAffinityMask), the call returns machine_id_not_started, on
   every call while the refusal lasts: no helper runs unbound to read
   another kind's identifier. Where every processor is of one kind the
   helper is not bound at all, and no refusal matters. On Linux the helper
   binds itself before it starts: the calling thread's binding is never
   changed, not even for a moment.

   The helper starts with exactly the two arguments, stdin and stderr on
   the null device, every signal at its default and none blocked (on Linux
   the C library's own two, 32 and 33, too), and no other descriptor or
   handle of the caller's; the environment and the working directory pass
   on as to any program. On Linux without close_range (before 5.9, or a
   sandbox that refuses it) the open descriptors are read from /proc; where
   /proc cannot be read either, every number below the soft limit of open
   files (RLIMIT_NOFILE) is closed, and a descriptor the caller opened
   above it without close-on-exec (before lowering the limit) reaches the
   helper. Where the closing would outlast the timeout, the helper is not
   started (machine_id_timed_out). On Windows it is started by CreateProcessW with no
   console, its arguments quoted as msvcrt splits them, and writes into a
   named pipe whose name carries 128 random bits, so that no other process
   can take the name first. Its output is read until the helper itself has
   ended: what it started and left holding the output is not waited for.

   Nothing the helper started outlives the call: on POSIX the helper runs in
   a process group of its own, which is killed when the call ends (a process
   that leaves the group, by setsid or setpgid, escapes it); on Windows in a
   job object closed with the call (before Windows 8 a job cannot be put
   inside another: in a caller that already runs in one the system refuses
   the helper's, the call goes on without it, and what the helper starts
   may outlive the call). No process, descriptor or handle is left
   behind. A helper that outruns the call but may not be signalled by the
   caller (one that made itself another user's) is left running, and the
   call returns all the same.

   No signal goes to a process the library does not provably hold. On
   POSIX, SIGCHLD is blocked in the calling thread from before the helper
   starts until the library has reaped it, so a SIGCHLD handler that runs in
   that thread does so after the call. On Linux the helper is held through
   a pidfd from its spawn itself (clone's CLONE_PIDFD, Linux 5.2), before
   any other thread can reap it: it is signalled through that alone, and its group too from
   Linux 6.9; once the helper is reaped by someone else nothing goes out by
   its number. A caller that reaps its children from another thread (a
   thread that calls wait or waitpid(-1, ...), a SIGCHLD handler run on a
   thread that does not block it), or that sets SIGCHLD to SIG_IGN, can
   still take the helper from the library: the output alone decides then,
   and what the helper started may outlive the call. Without a pidfd
   (macOS; Linux before 5.2, or a sandbox that refuses CLONE_PIDFD), and
   before Linux 6.9 for the group, such a caller can also reap the helper
   between the library's peek at it and a signal sent by its number, which
   then reaches whatever took the number in that moment. To rule that out
   in a program with several threads, reap only the children you started,
   by their process IDs (waitpid(pid, ...)). */
machine_id_status MACHINE_ID_CALL machine_id_query_keyed(const machine_id_key* key,
                                                         const char* helper, char* out,
                                                         size_t capacity, uint32_t timeout_ms);

/* As machine_id_query_keyed, sending this challenge and response as they
   are, for a caller that picks its own pair (machine_id_key_fresh_challenge
   and machine_id_key_response give the one machine_id_query_keyed sends):
   no key is needed. */
machine_id_status MACHINE_ID_CALL machine_id_query_with(const char* helper, int32_t challenge,
                                                        int32_t response, char* out,
                                                        size_t capacity, uint32_t timeout_ms);

/* A short English description of a status, for messages. */
const char* MACHINE_ID_CALL machine_id_status_text(machine_id_status status);

/* As machine_id_query_keyed, with one change for a plug-in or a library loaded by
   a foreign-function interface: a bare name is the file of that name in
   the folder of the module that holds this library's code, not of the
   program's executable. That module is the shared library itself
   (libmachine_id_query.so, .dylib, machine_id_query.dll) when it is what
   was loaded, the plug-in (shared object, bundle, DLL) that links the
   static kit, or the program when the kit is linked into it. Its path is
   the one the system loaded it by (on POSIX with links resolved); a
   module the system names by a relative path (on Linux, one loaded by a
   relative path) is not looked beside (machine_id_not_started), nor is
   one whose file was removed after it was loaded (on Linux and macOS: its
   path then leads nowhere). Otherwise the same rules: never the working
   directory or PATH, a path with a directory taken as it is given, a path
   that does not fit a bad argument, and the same rule of the folders
   (machine_id_untrusted): a plug-in copied to a folder others may write
   to, or a per-user plug-in folder of an application installed for all
   users, is not looked beside on POSIX, and on Windows lets whoever may
   write there choose the helper. */
machine_id_status MACHINE_ID_CALL machine_id_query_beside_module_keyed(const machine_id_key* key,
                                                                       const char* helper,
                                                                       char* out, size_t capacity,
                                                                       uint32_t timeout_ms);

/* Where a bare name leads, for telling a user where to put the helper:
   writes into path (capacity bytes) the file machine_id_query_keyed
   (beside_module 0) or machine_id_query_beside_module_keyed (non-zero)
   would start for helper,
   in UTF-8, and returns what such a call would find before it starts
   anything: machine_id_read when it would start that file,
   machine_id_untrusted when the rule of the folders refuses it,
   machine_id_not_started when no file of that name is there (path still
   written) or the folder cannot be learnt (path ""),
   machine_id_bad_argument for a NULL or empty helper, a NULL path, or a
   path that does not fit capacity - 1 bytes (path "" when capacity > 0). A
   path with a directory is written as it is given, with machine_id_read:
   it is not looked at. Nothing is started. */
machine_id_status MACHINE_ID_CALL machine_id_locate(const char* helper, int beside_module,
                                                    char* path, size_t capacity);

/* The library's version as it was built, in the form of
   MACHINE_ID_QUERY_VERSION: for a program that loads the shared library at
   run time, to compare with the version it was written for (the same major
   version, a minor at least its own). */
uint32_t MACHINE_ID_CALL machine_id_query_version(void);

#ifdef _WIN32
/* As machine_id_query_keyed and machine_id_query_with, with helper as
   Windows holds paths (UTF-16); the same rule for a bare name. */
machine_id_status MACHINE_ID_CALL machine_id_query_keyed_w(const machine_id_key* key,
                                                           const wchar_t* helper, char* out,
                                                           size_t capacity, uint32_t timeout_ms);
machine_id_status MACHINE_ID_CALL machine_id_query_with_w(const wchar_t* helper, int32_t challenge,
                                                          int32_t response, char* out,
                                                          size_t capacity, uint32_t timeout_ms);
/* As machine_id_query_beside_module_keyed, with helper in UTF-16. */
machine_id_status MACHINE_ID_CALL machine_id_query_beside_module_keyed_w(const machine_id_key* key,
                                                                         const wchar_t* helper,
                                                                         char* out, size_t capacity,
                                                                         uint32_t timeout_ms);
/* As machine_id_locate, with helper and path in UTF-16 (capacity units). */
machine_id_status MACHINE_ID_CALL machine_id_locate_w(const wchar_t* helper, int beside_module,
                                                      wchar_t* path, size_t capacity);
#endif

#ifdef __cplusplus
}
#endif

#endif
