#pragma once

#include <stdint.h>

inline constexpr uint32_t uuid_text_length = 36;  // 8-4-4-4-12 hex digits

// Fills out with the host's identifier as an upper-case UUID and a NUL: the
// SMBIOS system UUID from dmi_path if it holds one, else the 32 hex digits of
// machine_id_path written as a UUID. Returns false, out unset, if neither does.
bool read_host_uuid(const char* dmi_path, const char* machine_id_path,
                    char (&out)[uuid_text_length + 1]) noexcept;
