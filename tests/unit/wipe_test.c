/* SPDX-License-Identifier: MIT
   The library's own wipe, machine_id_wipe from the platform's crypto file
   (not the recording fake the derived call's tests link): it zeroes exactly
   the bytes it is given, at the start, inside and at the end of a buffer,
   and nothing for a size of 0. A plain program, run where the crypto file
   is built: natively, and under Wine 32- and 64-bit. */

#include <stdio.h>
#include <string.h>

#include "crypto.h"

enum { room = 4096 + 64, fill = 0xA5 };

typedef struct wipe_case {
  size_t at, size;
} wipe_case;

static const wipe_case cases[] = {
    {0, 1}, {0, 64}, {7, 33}, {64, 4096}, {room - 1, 1}, {0, room}, {13, 0},
};

int main(void) {
  static unsigned char bytes[room];
  int failed = 0;
  const int count = (int)(sizeof cases / sizeof cases[0]);
  for (int i = 0; i < count; ++i) {
    memset(bytes, fill, sizeof bytes);
    machine_id_wipe(bytes + cases[i].at, cases[i].size);
    size_t wrong = 0;
    for (size_t b = 0; b < sizeof bytes; ++b) {
      const int inside = b >= cases[i].at && b < cases[i].at + cases[i].size;
      wrong += bytes[b] != (inside ? 0 : fill);
    }
    if (wrong != 0) {
      printf("wipe of %u bytes at %u: %u bytes wrong\n", (unsigned)cases[i].size,
             (unsigned)cases[i].at, (unsigned)wrong);
      ++failed;
    }
  }
  printf("%d passed, %d failed\n", count - failed, failed);
  return failed == 0 ? 0 : 1;
}
