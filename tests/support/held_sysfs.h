/* SPDX-License-Identifier: MIT
   A seam in front of the C library's open (held_sysfs.c, exported by the
   program so that a plug-in's calls bind to it too): while held, the first
   thread of the holding process to open a file under /sys/devices waits
   there until released, as a processor file that answers slowly holds
   whoever reads it; and statfs of /sys/devices may say FUSE. Every other
   call goes straight to the kernel. */
#ifndef MACHINE_ID_TESTS_HELD_SYSFS_H
#define MACHINE_ID_TESTS_HELD_SYSFS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Holds the next reader of /sys/devices in this process (not in a child
   forked after). */
void held_sysfs_hold(void);

/* Waits until a reader is held; 0 if none came within timeout_ms. */
int held_sysfs_wait_for_reader(unsigned timeout_ms);

/* Lets the held reader, and every later one, go on. */
void held_sysfs_release(void);

/* From now on statfs says /sys/devices lies on FUSE. */
void held_sysfs_on_fuse(void);

#ifdef __cplusplus
}
#endif

#endif
