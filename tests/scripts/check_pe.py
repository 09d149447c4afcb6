#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Windows programs as shipped, read from their bytes (pe.py); each
failure named, exit status 1.

usage: check_pe.py helper NAME VERSION EXE
       check_pe.py caller i386|x86-64 EXE

helper: cpu-fingerprint.exe, a PE32 i386 console program, msvcrt.dll its
only import and from it only the start-up, atoi, fprintf with _iob and exit
(never _exit, which skips the flush that writes the identifier out), ASLR
and DEP kept with base relocations to move it, at most 4,096 bytes before
any signature, with the project's version (NAME, VERSION) in its version
resource, whose translation names its string block.

caller: machine-id.exe, a console program for the machine given, ASLR and
DEP kept, importing kernel32, bcrypt and msvcrt only, and asking in its
header for exactly the newest Windows its imports need (an older one then
refuses it by name instead of failing on a missing function).
"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
import pe  # noqa: E402
from report import report  # noqa: E402

HELPER_IMPORTS = sorted(["__getmainargs", "__set_app_type", "_controlfp", "_iob", "atoi", "exit",
                         "fprintf"])

# Imports newer than Windows XP, with the version that brought them.
NEWER_THAN_XP = {
    "BCryptGenRandom": (6, 0), "CancelIoEx": (6, 0), "GetTickCount64": (6, 0),
    "InitializeProcThreadAttributeList": (6, 0), "UpdateProcThreadAttribute": (6, 0),
    "DeleteProcThreadAttributeList": (6, 0), "InitOnceExecuteOnce": (6, 0),
    "BCryptOpenAlgorithmProvider": (6, 0), "BCryptCreateHash": (6, 0), "BCryptHashData": (6, 0),
    "BCryptFinishHash": (6, 0), "BCryptDestroyHash": (6, 0),
    "BCryptCloseAlgorithmProvider": (6, 0),
    "GetLogicalProcessorInformationEx": (6, 1), "GetActiveProcessorGroupCount": (6, 1),
    "GetThreadGroupAffinity": (6, 1), "SetThreadGroupAffinity": (6, 1),
}
# Imports that every Windows since XP has: the library's, and what the C
# runtime's start-up asks of kernel32. One not in either list fails the
# check, so that a newer function cannot raise the minimum version unnoticed.
XP_OR_OLDER = set("""
  AssignProcessToJobObject CloseHandle CreateEventW CreateFileW CreateJobObjectW
  CreateNamedPipeW CreatePipe CreateProcessW GetCurrentProcess GetCurrentThread
  GetExitCodeProcess GetFileAttributesW GetModuleFileNameW GetModuleHandleExW
  GetNamedPipeHandleStateW GetOverlappedResult
  SetInformationJobObject QueryInformationJobObject WaitForMultipleObjects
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
  __C_specific_handler
""".split())


def check_helper(path, name, version):
    exe = pe.Pe(path)
    problems = pe.header_problems(exe, "i386")
    if exe.pe32_plus:
        problems.append("is PE32+, not PE32")
    # A signature, appended at the end, is the signer's and not counted.
    size = len(exe.data) - exe.directory(pe.SECURITY)[1]
    if size > 4096:
        problems.append(f"is {size} bytes, more than 4096")
    address, relocations = exe.directory(pe.BASE_RELOCATION)
    if not relocations or exe.section_of(address) != ".reloc":
        problems.append("has no base relocations, so ASLR cannot move it")
    imports = exe.imports()
    dlls = sorted({dll for dll, _ in imports})
    if dlls != ["msvcrt.dll"]:
        problems.append(f"imports from {dlls}, not msvcrt.dll alone")
    functions = sorted(function for dll, function in imports if dll == "msvcrt.dll")
    if functions != HELPER_IMPORTS:
        problems.append(f"imports {functions} from msvcrt.dll, not {HELPER_IMPORTS}")
    problems += pe.version_problems(exe, version, pe.VFT_APP, ProductName=name,
                                    OriginalFilename="cpu-fingerprint.exe")
    return problems, f"{size} bytes, PE32 i386 console, msvcrt.dll only, version {version}"


def check_caller(path, machine):
    exe = pe.Pe(path)
    problems = pe.header_problems(exe, machine)
    imports = exe.imports()
    if ("kernel32.dll", "CreateProcessW") not in imports:
        problems.append("no import of kernel32.dll's CreateProcessW read from the import tables")
    dlls = sorted({dll for dll, _ in imports})
    if dlls != ["bcrypt.dll", "kernel32.dll", "msvcrt.dll"]:
        problems.append(f"imports from {dlls}, not bcrypt.dll, kernel32.dll and msvcrt.dll")
    # The newest Windows the imports need, and which imports set it.
    needed, setters = (5, 1), []
    for dll, function in imports:
        if dll == "msvcrt.dll":
            continue  # in every msvcrt.dll the C runtime start-up of this toolchain uses
        brought = NEWER_THAN_XP.get(function)
        if brought is None and function not in XP_OR_OLDER:
            problems.append(f"imports {dll}:{function}, whose oldest Windows is not known here: "
                            "add it")
        elif brought and brought > needed:
            needed, setters = brought, [function]
        elif brought and brought == needed:
            setters.append(function)
    if exe.os_version != needed or exe.subsystem_version != needed:
        problems.append(f"asks for Windows {dotted(exe.os_version)} (subsystem "
                        f"{dotted(exe.subsystem_version)}) in its header, but its imports need "
                        f"{dotted(needed)} ({', '.join(setters)})")
    return problems, (f"{machine} console, needs Windows {dotted(needed)} ({', '.join(setters)}), "
                      "as its header says")


def dotted(version):
    return ".".join(map(str, version))


def main(argv):
    checks = {"helper": (check_helper, 3), "caller": (check_caller, 2)}
    if len(argv) < 2 or argv[1] not in checks or len(argv) != 2 + checks[argv[1]][1]:
        sys.exit(__doc__)
    check, _ = checks[argv[1]]
    exe = argv[-1]
    problems, summary = check(exe, *argv[2:-1])
    return report(exe, problems, f"{os.path.basename(exe)}: {summary}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
