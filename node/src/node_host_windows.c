/* SPDX-License-Identifier: MIT */
/* The add-on imports Node-API from node.exe, delay-loaded: the first call
   finds the functions in the program that loaded the add-on, whatever its
   file is called (electron.exe, an application's own name), which exports
   them as node.exe does. */
#include <windows.h>

#include <delayimp.h>
#include <string.h>

static FARPROC WINAPI node_host(unsigned notification, PDelayLoadInfo info) {
  if (notification == dliNotePreLoadLibrary && _stricmp(info->szDll, "node.exe") == 0) {
    return (FARPROC)GetModuleHandleW(NULL);
  }
  return NULL;
}

const PfnDliHook __pfnDliNotifyHook2 = node_host;
