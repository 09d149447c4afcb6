/* SPDX-License-Identifier: MIT
   The system's HMAC-SHA256 through the library's crypto seam: RFC 4231's
   seven test vectors (short, long and hashed-first keys; the fifth compared
   in its first 128 bits, as the RFC gives it), and an empty message, as an
   empty application id gives (the value Python's hmac gives). A plain program, so that each
   platform's build runs it: natively, and under Wine 32- and 64-bit. */

#include <stdio.h>
#include <string.h>

#include "crypto.h"

/* A key or message: a text, or hex bytes repeated count times. */
typedef struct byte_source {
  const char* text;
  const char* hex;
  size_t count;
} byte_source;

typedef struct vector {
  byte_source key;
  byte_source data;
  const char* mac; /* hex, 64 digits or (case 5) 32 */
} vector;

static const char long_data[] =
    "This is a test using a larger than block-size key and a larger than block-size data. The "
    "key needs to be hashed before being used by the HMAC algorithm.";

static const vector vectors[] = {
    {{NULL, "0b", 20},
     {"Hi There", NULL, 0},
     "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    {{"Jefe", NULL, 0},
     {"what do ya want for nothing?", NULL, 0},
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {{NULL, "aa", 20},
     {NULL, "dd", 50},
     "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
    {{NULL, "0102030405060708090a0b0c0d0e0f10111213141516171819", 1},
     {NULL, "cd", 50},
     "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
    {{NULL, "0c", 20}, {"Test With Truncation", NULL, 0}, "a3b6167473100ee06e0c796c2955552b"},
    {{NULL, "aa", 131},
     {"Test Using Larger Than Block-Size Key - Hash Key First", NULL, 0},
     "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    {{NULL, "aa", 131},
     {long_data, NULL, 0},
     "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    {{"Jefe", NULL, 0},
     {"", NULL, 0},
     "923598ca6d64af2a5dba79dcd021a8a0fe5c5f557519adaaf0ad532d4506dd30"},
};

static unsigned hex_digit(char c) { return (unsigned)(c <= '9' ? c - '0' : c - 'a' + 10); }

/* The bytes of source into out (room for 256); their count. */
static size_t expand(byte_source source, unsigned char out[256]) {
  if (source.text != NULL) {
    memcpy(out, source.text, strlen(source.text));
    return strlen(source.text);
  }
  size_t size = 0;
  for (size_t i = 0; i < source.count; ++i) {
    for (const char* p = source.hex; p[0] != '\0'; p += 2) {
      out[size++] = (unsigned char)(hex_digit(p[0]) << 4 | hex_digit(p[1]));
    }
  }
  return size;
}

int main(void) {
  int failed = 0;
  const int count = (int)(sizeof vectors / sizeof vectors[0]);
  for (int i = 0; i < count; ++i) {
    unsigned char key[256], data[256], mac[32];
    const size_t key_size = expand(vectors[i].key, key);
    const size_t data_size = expand(vectors[i].data, data);
    char got[65] = "";
    if (machine_id_hmac_sha256(key, key_size, data, data_size, mac)) {
      for (int b = 0; b < 32; ++b) sprintf(got + 2 * b, "%02x", mac[b]);
    }
    const size_t want = strlen(vectors[i].mac);
    if (strlen(got) < want || memcmp(got, vectors[i].mac, want) != 0) {
      printf("vector %d: got [%s], expected [%s]\n", i + 1, got, vectors[i].mac);
      ++failed;
    }
  }
  printf("%d passed, %d failed\n", count - failed, failed);
  return failed == 0 ? 0 : 1;
}
