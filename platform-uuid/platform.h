// SPDX-License-Identifier: MIT
#pragma once

// What print_platform_uuid needs of I/O Kit, Foundation and the C library,
// one function per operation. The build links one implementation: the real
// platform on macOS, the portable layer elsewhere, a recording fake in tests.
// <stdint.h> only: the macOS implementation is compiled without an SDK.
#include <stdint.h>

using pool_ref = void*;           // an NSAutoreleasePool
using string_ref = void*;         // an NSString
using registry_entry = uint32_t;  // io_registry_entry_t
using kern_status = int32_t;      // kern_return_t

inline constexpr registry_entry no_registry_entry = 0;  // IO_OBJECT_NULL
inline constexpr kern_status kern_success = 0;
inline constexpr uint32_t property_capacity = 4096;  // io_struct_inband_t

// Creates a pool in force on this thread (alloc, then init); null if none could be made.
pool_ref autorelease_pool_create() noexcept;

// Ends the pool, and with it every object and text it owns.
void autorelease_pool_release(pool_ref pool) noexcept;

// The entry that path names, looked up through the default main port, with one
// reference held by the caller; no_registry_entry if there is none.
registry_entry io_registry_entry_from_path(const char* path) noexcept;

// Copies the value of the named property into buffer, which holds *size bytes,
// and may rewrite *size; kern_success only if the value was placed there.
kern_status io_registry_entry_get_property(registry_entry entry, const char* name, char* buffer,
                                           uint32_t* size) noexcept;

// Gives up the caller's reference to an entry.
kern_status io_object_release(registry_entry entry) noexcept;

// A string owned by the pool in force, holding its own copy of the
// NUL-terminated ASCII text; null if the text is not ASCII.
string_ref ns_string_with_ascii(const char* text) noexcept;

// The string's text as NUL-terminated UTF-8, valid until its pool ends; may be null.
const char* ns_string_utf8(string_ref string) noexcept;

// Puts text, without its NUL and without a line ending, into stdout's buffer.
void write_to_stdout(const char* text) noexcept;
