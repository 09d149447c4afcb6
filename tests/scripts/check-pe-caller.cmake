# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# The Windows caller, machine-id.exe: a console program of the given format,
# ASLR and DEP kept, importing kernel32, bcrypt and msvcrt only, and asking
# in its header for exactly the newest Windows its imports need (an older
# one then refuses it by name instead of failing on a missing function).
#   -DEXE= -DOBJDUMP= -DFORMAT=pei-i386|pei-x86-64

# Imports newer than Windows XP, with the version that brought them.
set(newer_than_xp
  BCryptGenRandom=6.0 CancelIoEx=6.0 GetTickCount64=6.0
  InitializeProcThreadAttributeList=6.0 UpdateProcThreadAttribute=6.0
  DeleteProcThreadAttributeList=6.0 InitOnceExecuteOnce=6.0
  BCryptOpenAlgorithmProvider=6.0 BCryptCreateHash=6.0 BCryptHashData=6.0 BCryptFinishHash=6.0
  BCryptDestroyHash=6.0 BCryptCloseAlgorithmProvider=6.0
  GetLogicalProcessorInformationEx=6.1
  GetActiveProcessorGroupCount=6.1 GetThreadGroupAffinity=6.1 SetThreadGroupAffinity=6.1)
# Imports that every Windows since XP has: the library's, and what the C
# runtime's start-up asks of kernel32. One not in either list fails the
# check, so that a newer function cannot raise the floor unnoticed.
set(xp_or_older
  AssignProcessToJobObject CloseHandle CreateEventW CreateFileW CreateJobObjectW
  CreateNamedPipeW CreatePipe CreateProcessW GetCurrentProcess GetCurrentThread
  GetExitCodeProcess GetFileAttributesW GetModuleFileNameW GetModuleHandleExW
  GetNamedPipeHandleStateW
  GetOverlappedResult
  SetInformationJobObject QueryInformationJobObject
  WaitForMultipleObjects
  GetProcessAffinityMask MultiByteToWideChar PeekNamedPipe ReadFile ResumeThread
  SetHandleInformation SetProcessAffinityMask TerminateProcess WaitForSingleObject
  WideCharToMultiByte
  DeleteCriticalSection EnterCriticalSection InitializeCriticalSection LeaveCriticalSection
  InitializeCriticalSectionAndSpinCount FreeLibrary GetLastError GetModuleHandleA
  GetModuleHandleW GetProcAddress LoadLibraryA LoadLibraryW GetStartupInfoA GetStartupInfoW
  IsDBCSLeadByteEx SetUnhandledExceptionFilter UnhandledExceptionFilter Sleep TlsAlloc
  TlsFree TlsGetValue TlsSetValue VirtualProtect VirtualQuery GetCurrentProcessId
  GetCurrentThreadId GetSystemTimeAsFileTime GetTickCount QueryPerformanceCounter
  RtlAddFunctionTable RtlCaptureContext RtlLookupFunctionEntry RtlVirtualUnwind
  __C_specific_handler)

execute_process(COMMAND "${OBJDUMP}" -p "${EXE}" OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} could not read ${EXE}")
endif()

set(problems "")
if(NOT dump MATCHES "file format ${FORMAT}\n")
  list(APPEND problems "is not ${FORMAT}")
endif()
if(NOT dump MATCHES "Subsystem[ \t]+00000003")
  list(APPEND problems "is not a console program")
endif()
string(REGEX MATCH "DllCharacteristics[ \t]+([0-9a-fA-F]+)" _ "${dump}")
math(EXPR dll_characteristics "0x${CMAKE_MATCH_1}")
math(EXPR aslr_dep "${dll_characteristics} & 0x140")
if(NOT aslr_dep EQUAL 0x140)
  list(APPEND problems "lacks DYNAMIC_BASE or NX_COMPAT (DllCharacteristics 0x${CMAKE_MATCH_1})")
endif()

# Each imported function, as DLL:name, read from the import tables.
include("${CMAKE_CURRENT_LIST_DIR}/pe-imports.cmake")
pe_imports("${dump}" dlls imports)
if(NOT imports MATCHES "kernel32\\.dll:CreateProcessW")
  list(APPEND problems "no import of kernel32.dll's CreateProcessW read from the import tables")
endif()
list(SORT dlls)
if(NOT dlls STREQUAL "bcrypt.dll;kernel32.dll;msvcrt.dll")
  list(APPEND problems "imports from [${dlls}], not bcrypt.dll, kernel32.dll and msvcrt.dll")
endif()

# The newest Windows the imports need, and which imports set it.
set(needed 5.1)
set(setters "")
foreach(import IN LISTS imports)
  string(REGEX REPLACE "^[^:]+:" "" name "${import}")
  if(import MATCHES "^msvcrt")
    continue()  # in every msvcrt.dll the C runtime start-up of this toolchain uses
  endif()
  set(version "")
  foreach(entry IN LISTS newer_than_xp)
    if(entry MATCHES "^${name}=(.+)$")
      set(version "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(version STREQUAL "" AND NOT name IN_LIST xp_or_older)
    list(APPEND problems "imports ${import}, whose oldest Windows is not known here: add it")
  elseif(version VERSION_GREATER needed)
    set(needed "${version}")
    set(setters "${name}")
  elseif(version AND version VERSION_EQUAL needed)
    list(APPEND setters "${name}")
  endif()
endforeach()

string(REGEX MATCH "MajorOSystemVersion[ \t]+([0-9]+)\n[ \t]*MinorOSystemVersion[ \t]+([0-9]+)" _ "${dump}")
set(os_version "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
string(REGEX MATCH "MajorSubsystemVersion[ \t]+([0-9]+)\n[ \t]*MinorSubsystemVersion[ \t]+([0-9]+)" _ "${dump}")
set(subsystem_version "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
if(NOT os_version VERSION_EQUAL needed OR NOT subsystem_version VERSION_EQUAL needed)
  list(APPEND problems "asks for Windows ${os_version} (subsystem ${subsystem_version}) "
                       "in its header, but its imports need ${needed} (${setters})")
endif()

if(problems)
  string(REPLACE ";" "\n  " problems "${problems}")
  message(FATAL_ERROR "${EXE}:\n  ${problems}")
endif()
string(REPLACE ";" ", " setters "${setters}")
message(STATUS "${EXE}: ${FORMAT} console, DYNAMIC_BASE, NX_COMPAT; "
               "needs Windows ${needed} (${setters}), as its header says")
