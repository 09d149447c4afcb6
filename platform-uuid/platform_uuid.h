// SPDX-License-Identifier: MIT
#pragma once

// Writes the "IOPlatformUUID" property of "IOService:/" to stdout, unflushed,
// or nothing if it cannot be read; releases everything it obtained.
void print_platform_uuid() noexcept;
