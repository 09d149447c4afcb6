/* SPDX-License-Identifier: MIT
   A macOS program with one import bound lazily, through its stub helper. */

struct FILE;
extern struct FILE* __stdoutp;
int fputs(const char* text, struct FILE* stream);

int main(void) { return fputs("bound lazily\n", __stdoutp) < 0; }
