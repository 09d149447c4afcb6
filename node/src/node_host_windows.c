/* SPDX-License-Identifier: MIT */
/* The add-on imports Node-API from node.exe, delay-loaded: the first call
   finds the functions in the program that loaded the add-on, whatever its
   file is called (electron.exe, an application's own name), which exports
   them as node.exe does. */
#include <windows.h>

#include <delayimp.h>
#include <string.h>

static FARPROC WINAPI node_host(unsigned notification, PDelayLoadInfo info) {
  FARPROC result = NULL;
  if (notification == dliNotePreLoadLibrary && _stricmp(info->szDll, "node.exe") == 0) {
    /* The hook's protocol returns the module in place of a function. */
    const HMODULE program = GetModuleHandleW(NULL);
    memcpy(&result, &program, sizeof result);
  }
  return result;
}

PfnDliHook __pfnDliNotifyHook2 = node_host;
