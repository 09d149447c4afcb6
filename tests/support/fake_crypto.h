// SPDX-License-Identifier: MIT
#ifndef MACHINE_ID_TESTS_FAKE_CRYPTO_H
#define MACHINE_ID_TESTS_FAKE_CRYPTO_H

// A crypto layer that records its calls, and fails when told, in place of
// the system's.

#include <cstddef>
#include <string>
#include <vector>

struct fake_crypto {
  bool fails = false;
  struct hmac_call {
    const void* key;
    std::string key_text, message;
  };
  std::vector<hmac_call> hmacs;
  struct wipe_call {
    const void* bytes;
    size_t size;
    std::string held;       // the text the bytes held before the wipe
    size_t nonzero_before;  // how many of them were not zero
    bool zero_after;
  };
  std::vector<wipe_call> wipes;
};

extern fake_crypto crypto_script;

#endif
