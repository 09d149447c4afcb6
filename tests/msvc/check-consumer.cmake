# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# An integrator's Visual Studio program (consumer_msvc.c and .cpp) built
# against the installed Windows kit's .lib files as MSVC's ABI has it, then
# run under Wine beside the real helper: it must write the identifier that
# machine-id reads and the one `machine-id --app` derives. Linked by
# lld-link with no mingw library: the system DLLs' and the C runtime's
# import libraries are made by llvm-dlltool from tests/msvc/lib's .def files.
#   -DMODE=clang          clang for *-windows-msvc, -fms-compatibility, by hand
#   -DMODE=clang-cl       clang-cl with -DCONVENTION=/Gd, /Gz or /Gr, by hand
#   -DMODE=cmake-package  find_package with -DTOOLCHAIN=the clang-msvc toolchain
#   -DARCH=x86|x64 -DLLVM_DIR= -DMINGW_INCLUDE= -DSOURCE_DIR= -DBUILD_DIR= -DWORK_DIR=
#   -DGENERATOR= -DEMULATOR= -DHELPER=cpu-fingerprint.exe
#   -DREFERENCE=machine-id -DREFERENCE_HELPER=the helper it reads
set(msvc_dir "${SOURCE_DIR}/tests/msvc")
file(REMOVE_RECURSE "${WORK_DIR}")
include("${SOURCE_DIR}/tests/scripts/kit-steps.cmake")
installed_kit(kit)

# The import libraries; a 64-bit one's names have no stdcall "@bytes".
set(standin "${WORK_DIR}/standin")
file(MAKE_DIRECTORY "${standin}")
if(ARCH STREQUAL "x86")
  set(machine i386)
  set(triple i686-pc-windows-msvc)
  set(standin_defines -D_X86_=1)
  set(cl_arch /arch:SSE2)  # Visual Studio's default for x86, without which clang ignores /Gr
else()
  set(machine i386:x86-64)
  set(triple x86_64-pc-windows-msvc)
  set(standin_defines "")
  set(cl_arch "")
endif()
foreach(def kernel32 bcrypt vcruntime140 ucrtbase ntdll-${ARCH})
  string(REGEX REPLACE "-x(86|64)$" "" name "${def}")
  file(READ "${msvc_dir}/lib/${def}.def" text)
  if(ARCH STREQUAL "x64")
    string(REGEX REPLACE "@[0-9]+" "" text "${text}")
  endif()
  file(WRITE "${standin}/${name}.def" "${text}")
  run("making ${name}.lib" "${LLVM_DIR}/llvm-dlltool" -k -m ${machine} -d "${standin}/${name}.def"
      -l "${standin}/${name}.lib")
endforeach()

set(build "${WORK_DIR}/build")
file(MAKE_DIRECTORY "${build}")
set(consumer "${build}/consumer-msvc.exe")
if(MODE STREQUAL "cmake-package")
  run("configuring the consumer" "${CMAKE_COMMAND}" -S "${msvc_dir}/package" -B "${build}"
      -G "${GENERATOR}" "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" -DCMAKE_BUILD_TYPE=Release
      "-Dmachine_id_query_DIR=${kit}/lib/cmake/machine_id_query" "-DMSVC_STANDIN_LIBS=${standin}"
      -DCMAKE_C_STANDARD_LIBRARIES= -DCMAKE_CXX_STANDARD_LIBRARIES=)
  run("building the consumer" "${CMAKE_COMMAND}" --build "${build}" --verbose)
  # Linked with the kit's .lib files, not its mingw archives.
  if(NOT run_output MATCHES "lib/machine_id_derived\\.lib" OR
     NOT run_output MATCHES "lib/machine_id_query\\.lib" OR run_output MATCHES "libmachine_id_")
    message(FATAL_ERROR "the package did not give the .lib files:\n${run_output}")
  endif()
else()
  set(includes "${kit}/include")
  if(MODE STREQUAL "clang")
    foreach(source consumer_msvc.c consumer_msvc.cpp)
      set(compiler "${LLVM_DIR}/clang")
      set(language -std=c11)
      if(source MATCHES "cpp$")
        set(compiler "${LLVM_DIR}/clang++")
        set(language -std=c++20 -fno-exceptions -fno-rtti)
      endif()
      run("compiling ${source}" "${compiler}" --target=${triple} -fms-compatibility ${language}
          -fgnuc-version=4.2.1 ${standin_defines} -isystem "${MINGW_INCLUDE}" "-I${includes}"
          -Wall -Werror -c "${msvc_dir}/${source}" -o "${build}/${source}.obj")
    endforeach()
  elseif(MODE STREQUAL "clang-cl")
    # A default convention the compiler does not apply proves nothing: a
    # declaration made without one must come out in it (stdcall _f@8,
    # fastcall @f@8).
    set(probe_names /Gz "_probe@8" /Gr "@probe@8")
    list(FIND probe_names "${CONVENTION}" at)
    if(at GREATER -1)
      math(EXPR at "${at} + 1")
      list(GET probe_names ${at} probe_name)
      file(WRITE "${build}/probe.c" "int probe(int a, int b);\nint use(void) { return probe(1, 2); }\n")
      run("compiling a probe with ${CONVENTION}" "${LLVM_DIR}/clang-cl" --target=${triple} /nologo
          ${CONVENTION} ${cl_arch} /c "/Fo${build}/probe.obj" -- "${build}/probe.c")
      run("listing the probe's symbols" "${LLVM_DIR}/llvm-nm" "${build}/probe.obj")
      if(NOT run_output MATCHES " U ${probe_name}\n")
        message(STATUS "SKIP: this clang-cl does not apply ${CONVENTION} (a plain declaration "
                       "calls ${run_output}), so the headers' convention cannot be shown here")
        file(REMOVE_RECURSE "${WORK_DIR}")
        return()
      endif()
    endif()
    foreach(source consumer_msvc.c consumer_msvc.cpp)
      set(language /TC /std:c11)
      if(source MATCHES "cpp$")
        set(language /TP /std:c++20 /GR-)
      endif()
      # No /GS: its cookie is the C runtime's static part, absent here.
      run("compiling ${source} with ${CONVENTION}" "${LLVM_DIR}/clang-cl" --target=${triple}
          /nologo ${CONVENTION} ${cl_arch} /GS- /O2 ${language} /clang:-fgnuc-version=4.2.1 ${standin_defines}
          /imsvc "${MINGW_INCLUDE}" "/I${includes}" /W3 /WX /c "/Fo${build}/${source}.obj"
          -- "${msvc_dir}/${source}")  # after --: a path of /... is no option
    endforeach()
  else()
    message(FATAL_ERROR "MODE must be clang, clang-cl or cmake-package, not '${MODE}'")
  endif()
  # Visual Studio's lines: the kit's two .lib files, kernel32.lib and bcrypt.lib.
  set(safe_seh "")
  if(ARCH STREQUAL "x86")
    set(safe_seh /safeseh)
  endif()
  run("linking the consumer" "${LLVM_DIR}/lld-link" /nologo /nodefaultlib /subsystem:console
      /entry:consumer_start ${safe_seh} "/out:${consumer}" "${build}/consumer_msvc.c.obj"
      "${build}/consumer_msvc.cpp.obj" "/libpath:${kit}/lib" "/libpath:${standin}"
      machine_id_derived.lib machine_id_query.lib kernel32.lib bcrypt.lib
      vcruntime140.lib ucrtbase.lib ntdll.lib)
endif()

# What it imports: the system's and the C runtime's DLLs, nothing of mingw's.
run("reading the consumer's imports" "${LLVM_DIR}/llvm-readobj" --coff-imports "${consumer}")
string(REGEX MATCHALL "Name: [^ \n]+\\.dll" imports "${run_output}")
list(TRANSFORM imports REPLACE "^Name: " "")
list(TRANSFORM imports TOLOWER)
list(SORT imports)
set(expected bcrypt.dll kernel32.dll ntdll.dll ucrtbase.dll vcruntime140.dll)
if(NOT imports STREQUAL expected)
  message(FATAL_ERROR "the consumer imports [${imports}], not [${expected}]")
endif()

execute_process(COMMAND "${REFERENCE}" "${REFERENCE_HELPER}" OUTPUT_VARIABLE identifier
  RESULT_VARIABLE status)
execute_process(COMMAND "${REFERENCE}" --app com.example.licence-server "${REFERENCE_HELPER}"
  OUTPUT_VARIABLE derived RESULT_VARIABLE derived_status)
if(NOT status EQUAL 0 OR NOT derived_status EQUAL 0 OR NOT derived MATCHES "^[0-9a-f]+\n$")
  message(FATAL_ERROR "the reference gave [${identifier}] and [${derived}]")
endif()
# The helper by its bare name: the one beside the program.
file(COPY_FILE "${HELPER}" "${build}/cpu-fingerprint.exe")
string(REPLACE "," ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${consumer}" WORKING_DIRECTORY "${WORK_DIR}"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0 OR NOT out STREQUAL "${identifier}${derived}" OR NOT err STREQUAL "")
  message(FATAL_ERROR "consumer-msvc: status ${status}, stdout [${out}], stderr [${err}]; "
                      "expected 0, [${identifier}${derived}], []")
endif()
message(STATUS "${MODE} ${CONVENTION}: the consumer reads ${out}")
file(REMOVE_RECURSE "${WORK_DIR}")
