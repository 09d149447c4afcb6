/* SPDX-License-Identifier: MIT
   A macOS program whose fputs is bound to a library other than libSystem. */

int fputs(const char* text, void* stream);

int main(void) { return fputs("bound to the wrong library", (void*)0); }
