/* SPDX-License-Identifier: MIT
   What the Visual Studio libraries' /GS code needs of the C runtime's
   static part, which is not on this machine: written from its documented
   behaviour for the consumer tests, and built without /GS itself (it is
   what guarded code calls). With no C runtime start-up here, nothing draws
   a random cookie: it keeps a fixed one, all that a check comparing it
   with the copy a frame saved needs. The /guard:cf half is per
   architecture: cfg_stub_x86.c, cfg_stub_x64.c. */

#include <stdint.h>

/* The value a guarded frame saves on entry and compares on return. */
uintptr_t __security_cookie = 0xBB40E64Eu;

/* The code the runtime's __fastfail gives a failed cookie check. */
enum { fast_fail_stack_cookie_check_failure = 2 };

/* Returns if cookie is the process's, else ends the process at once. */
void __fastcall __security_check_cookie(uintptr_t cookie) {
  if (cookie != __security_cookie) {
    __fastfail(fast_fail_stack_cookie_check_failure);
  }
}
