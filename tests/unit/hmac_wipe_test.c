/* SPDX-License-Identifier: MIT
   Linux's HMAC (caller/crypto_linux.c) wipes what held the key: with a
   fake Nettle of the test's own that notes the contexts it is given,
   and explicit_bzero wrapped by the build to note what is wiped, each of
   the three contexts is wiped whole, once per HMAC, and nothing else. */

#include <stdio.h>
#include <string.h>

#include "crypto.h"
#include "nettle_hmac.h"

enum { most_wipes = 16, hmacs = 2 };

static const void* contexts[3];
static struct {
  const void* at;
  size_t size;
} wipes[most_wipes];
static int wipe_count;

void __real_explicit_bzero(void* bytes, size_t size);
void __wrap_explicit_bzero(void* bytes, size_t size) {
  if (wipe_count < most_wipes) {
    wipes[wipe_count].at = bytes;
    wipes[wipe_count].size = size;
  }
  ++wipe_count;
  __real_explicit_bzero(bytes, size);
}

static void set_key(void* outer, void* inner, void* state, const struct nettle_hash* hash,
                    size_t length, const uint8_t* key) {
  (void)hash, (void)length, (void)key;
  contexts[0] = outer;
  contexts[1] = inner;
  contexts[2] = state;
}
static void update(void* state, const struct nettle_hash* hash, size_t length,
                   const uint8_t* data) {
  (void)state, (void)hash, (void)length, (void)data;
}
static void digest(const void* outer, const void* inner, void* state,
                   const struct nettle_hash* hash, size_t length, uint8_t* mac) {
  (void)outer, (void)inner, (void)state, (void)hash;
  memset(mac, 0x5a, length);
}

static const struct nettle_hash sha256 = {"sha256", 112, 32, 64, NULL, NULL, NULL};
static const machine_id_nettle_hmac fake = {&sha256, set_key, update, digest};

const machine_id_nettle_hmac* machine_id_nettle(machine_id_nettle_hmac* room) {
  (void)room;
  return &fake;
}

/* 1 where exactly contexts were each wiped once, at least a context's size. */
static int each_context_wiped_once(void) {
  if (wipe_count != 3) return 0;
  for (int c = 0; c < 3; ++c) {
    int times = 0;
    for (int w = 0; w < wipe_count; ++w) {
      times += wipes[w].at == contexts[c] && wipes[w].size >= sha256.context_size;
    }
    if (times != 1) return 0;
  }
  return 1;
}

int main(void) {
  int failed = 0;
  for (int i = 0; i < hmacs; ++i) {
    wipe_count = 0;
    unsigned char mac[32];
    if (!machine_id_hmac_sha256("key", 3, "message", 7, mac) || !each_context_wiped_once()) {
      printf("HMAC %d: %d wipes, not each of the three contexts once\n", i + 1, wipe_count);
      ++failed;
    }
  }
  printf("%d passed, %d failed\n", hmacs - failed, failed);
  return failed == 0 ? 0 : 1;
}
