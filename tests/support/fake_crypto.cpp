// SPDX-License-Identifier: MIT
// A crypto layer that records its calls, and fails when told, in place of
// the system's: the HMAC is a fixed pattern, the wipe a real one.

#include "fake_crypto.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include "crypto.h"
}

fake_crypto crypto_script;

extern "C" int machine_id_hmac_sha256(const void* key, size_t key_size, const void* message,
                                      size_t message_size, unsigned char mac[32]) {
  crypto_script.hmacs.push_back({key, std::string(static_cast<const char*>(key), key_size),
                                 std::string(static_cast<const char*>(message), message_size)});
  if (crypto_script.fails) return 0;
  for (int i = 0; i < 32; ++i) mac[i] = static_cast<unsigned char>(i);
  return 1;
}

extern "C" void machine_id_wipe(void* bytes, size_t size) {
  const char* text = static_cast<const char*>(bytes);
  std::string held(text, strnlen(text, size));
  const size_t nonzero = size - static_cast<size_t>(std::count(text, text + size, '\0'));
  std::memset(bytes, 0, size);
  const bool zero = std::all_of(text, text + size, [](char c) { return c == 0; });
  crypto_script.wipes.push_back({bytes, size, held, nonzero, zero});
}
