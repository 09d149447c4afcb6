/* SPDX-License-Identifier: MIT
   The derived identifier's Windows entry points in the caller's own process,
   as a self-checking program: the helper (argv[1]) copied into a folder
   with a non-ASCII name under the scratch folder (argv[2]) gives through
   the UTF-16 and the UTF-8 calls, with a fresh pair and a given one, the
   HMAC of the raw identifier the same helper writes; the statuses a bad or
   missing helper gives. Prints each failed check; exits 1 if any failed. */

#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "crypto.h"
#include "machine_id_caller.h"
#include "machine_id_derived.h"
#include "self_check.h"

enum { path_room = 1024 };

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    fputs("usage: derived-check HELPER SCRATCH\n", stderr);
    return 64;
  }
  wchar_t folder[path_room], helper[path_room], missing[path_room];
  swprintf(folder, path_room, L"%ls\\J\u00f6rg", argv[2]);
  swprintf(helper, path_room, L"%ls\\helper.exe", folder);
  swprintf(missing, path_room, L"%ls\\no-such-helper.exe", folder);
  CreateDirectoryW(argv[2], NULL);
  CreateDirectoryW(folder, NULL);
  if (!CopyFileW(argv[1], helper, FALSE)) {
    fputs("derived-check: cannot copy the helper\n", stderr);
    return 1;
  }
  char helper_utf8[3 * path_room];
  WideCharToMultiByte(CP_UTF8, 0, helper, -1, helper_utf8, sizeof helper_utf8, NULL, NULL);

  static const char app[] = "com.example.licence-server";
  const size_t app_size = sizeof app - 1;
  char raw[4097], expected[machine_id_derived_capacity] = "";
  check(machine_id_query_w(helper, raw, sizeof raw, 10000) == machine_id_read, "the raw query",
        raw);
  unsigned char mac[32];
  check(machine_id_hmac_sha256(raw, strlen(raw), app, app_size, mac), "the HMAC", raw);
  for (int i = 0; i < 32; ++i) sprintf(expected + 2 * i, "%02x", mac[i]);

  char out[machine_id_derived_capacity];
  check(machine_id_query_derived_w(helper, app, app_size, out, sizeof out, 10000) ==
                machine_id_read &&
            strcmp(out, expected) == 0,
        "machine_id_query_derived_w", out);
  check(machine_id_query_derived(helper_utf8, app, app_size, out, sizeof out, 10000) ==
                machine_id_read &&
            strcmp(out, expected) == 0,
        "machine_id_query_derived", out);
  const int32_t challenge = 77;
  check(machine_id_query_derived_with_w(helper, challenge, machine_id_response(challenge), app,
                                        app_size, out, sizeof out, 10000) == machine_id_read &&
            strcmp(out, expected) == 0,
        "machine_id_query_derived_with_w", out);
  check(machine_id_query_derived_with_w(helper, challenge, machine_id_response(challenge) + 1, app,
                                        app_size, out, sizeof out, 10000) == machine_id_refused &&
            out[0] == '\0',
        "a wrong response is refused", out);
  check(machine_id_query_derived_w(missing, app, app_size, out, sizeof out, 10000) ==
                machine_id_not_started &&
            out[0] == '\0',
        "a missing helper", out);
  check(machine_id_query_derived_w(L"", app, app_size, out, sizeof out, 10000) ==
                machine_id_bad_argument &&
            out[0] == '\0',
        "an empty helper", out);
  /* A name that is not UTF-8, through each UTF-8 entry point. */
  const char* const not_utf8 = "helper\xff.exe";
  const struct {
    const char* entry;
    machine_id_status status;
  } narrow[] = {
      {"machine_id_query_derived",
       machine_id_query_derived(not_utf8, app, app_size, out, sizeof out, 10000)},
      {"machine_id_query_derived_with",
       machine_id_query_derived_with(not_utf8, challenge, machine_id_response(challenge), app,
                                     app_size, out, sizeof out, 10000)},
      {"machine_id_query_derived_beside_module",
       machine_id_query_derived_beside_module(not_utf8, app, app_size, out, sizeof out, 10000)},
  };
  for (size_t i = 0; i < sizeof narrow / sizeof narrow[0]; ++i)
    check(narrow[i].status == machine_id_bad_argument, "not UTF-8", narrow[i].entry);

  DeleteFileW(helper);
  RemoveDirectoryW(folder);
  printf("%s: %d failed\n", expected, checks_failed());
  return checks_failed() == 0 ? 0 : 1;
}
