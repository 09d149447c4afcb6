// SPDX-License-Identifier: MIT
// The real I/O Kit and Foundation, Foundation reached through the object
// runtime. The few platform functions used are declared here from their
// documented signatures, so the file compiles without an SDK.

#include "platform.h"

extern "C" {

struct objc_object;
struct objc_selector;
struct __sFILE;

// Object runtime (libobjc).
objc_object* objc_getClass(const char* name);
objc_selector* sel_registerName(const char* name);
void objc_msgSend(void);  // called only through a pointer of each message's own type

// I/O Kit.
extern const uint32_t kIOMasterPortDefault;  // mach_port_t
uint32_t IORegistryEntryFromPath(uint32_t main_port, const char* path);
int32_t IORegistryEntryGetProperty(uint32_t entry, const char* property_name, char* buffer,
                                   uint32_t* size);
int32_t IOObjectRelease(uint32_t object);

// System library.
extern __sFILE* __stdoutp;  // stdout
int fputs(const char* text, __sFILE* stream);

}  // extern "C"

namespace {

constexpr unsigned long ns_ascii_string_encoding = 1;  // NSStringEncoding is NSUInteger

// Sends a message whose method takes Args and returns Result.
template <typename Result, typename... Args>
Result send(objc_object* receiver, const char* selector, Args... args) noexcept {
  using method = Result (*)(objc_object*, objc_selector*, Args...);
  return reinterpret_cast<method>(objc_msgSend)(receiver, sel_registerName(selector), args...);
}

}  // namespace

pool_ref autorelease_pool_create() noexcept {
  objc_object* const pool_class = objc_getClass("NSAutoreleasePool");
  if (pool_class == nullptr) {
    return nullptr;
  }
  objc_object* const pool = send<objc_object*>(pool_class, "alloc");
  return pool == nullptr ? nullptr : send<objc_object*>(pool, "init");
}

void autorelease_pool_release(pool_ref pool) noexcept {
  send<void>(static_cast<objc_object*>(pool), "release");
}

registry_entry io_registry_entry_from_path(const char* path) noexcept {
  return IORegistryEntryFromPath(kIOMasterPortDefault, path);
}

kern_status io_registry_entry_get_property(registry_entry entry, const char* name, char* buffer,
                                           uint32_t* size) noexcept {
  return IORegistryEntryGetProperty(entry, name, buffer, size);
}

kern_status io_object_release(registry_entry entry) noexcept { return IOObjectRelease(entry); }

string_ref ns_string_with_ascii(const char* text) noexcept {
  objc_object* const string_class = objc_getClass("NSString");
  if (string_class == nullptr) {
    return nullptr;
  }
  return send<objc_object*>(string_class, "stringWithCString:encoding:", text,
                            ns_ascii_string_encoding);
}

const char* ns_string_utf8(string_ref string) noexcept {
  return send<const char*>(static_cast<objc_object*>(string), "UTF8String");
}

void write_to_stdout(const char* text) noexcept { fputs(text, __stdoutp); }
