# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)

# An integrator's Visual Studio program (consumer_msvc.c and .cpp) built
# against the installed Windows kit's .lib files as MSVC's ABI has it, then
# run under Wine beside the real helper: it must write the identifier that
# machine-id reads and the one `machine-id --app` derives. Linked by
# lld-link with no mingw library: the system DLLs' and the C runtime's
# import libraries are made by llvm-dlltool from tests/msvc/lib's .def files,
# and what the libraries' /GS and /guard:cf code needs of the C runtime's
# static part is crt_static.lib, of the stubs beside this file.
#   -DMODE=clang          clang for *-windows-msvc, -fms-compatibility, by hand
#   -DMODE=clang-cl       clang-cl with -DCONVENTION=/Gd, /Gz or /Gr, by hand
#   -DMODE=cmake-package  find_package with -DTOOLCHAIN=the clang-msvc toolchain
#   -DLINK=static         the static libraries (machine_id_query_static.lib ...)
#   -DLINK=shared         the DLLs, through their import libraries (machine_id_query.lib ...)
#   -DARCH=x86|x64 -DLLVM_DIR= -DMINGW_INCLUDE= -DSOURCE_DIR= -DBUILD_DIR= -DWORK_DIR=
#   -DGENERATOR= -DEMULATOR=program (a list) -DHELPER=cpu-fingerprint.exe -DKIT_MAJOR=the kit's major version
#   -DREFERENCE=machine-id -DREFERENCE_HELPER=the helper it reads
set(msvc_dir "${SOURCE_DIR}/tests/msvc")
file(REMOVE_RECURSE "${WORK_DIR}")
include("${SOURCE_DIR}/tests/scripts/kit-steps.cmake")
installed_kit(kit)

# The import libraries; a 64-bit one's names have no stdcall "@bytes".
set(stubs "${WORK_DIR}/stubs")
file(MAKE_DIRECTORY "${stubs}")
if(ARCH STREQUAL "x86")
  set(machine i386)
  set(triple i686-pc-windows-msvc)
  set(mingw_defines -D_X86_=1)
  set(cl_arch /arch:SSE2)  # Visual Studio's default for x86, without which clang ignores /Gr
else()
  set(machine i386:x86-64)
  set(triple x86_64-pc-windows-msvc)
  set(mingw_defines "")
  set(cl_arch "")
endif()
foreach(def kernel32 bcrypt vcruntime140 ucrtbase ntdll-${ARCH})
  string(REGEX REPLACE "-x(86|64)$" "" name "${def}")
  file(READ "${msvc_dir}/lib/${def}.def" text)
  if(ARCH STREQUAL "x64")
    string(REGEX REPLACE "@[0-9]+" "" text "${text}")
  endif()
  file(WRITE "${stubs}/${name}.def" "${text}")
  run("making ${name}.lib" "${LLVM_DIR}/llvm-dlltool" -k -m ${machine} -d "${stubs}/${name}.def"
      -l "${stubs}/${name}.lib")
endforeach()
set(crt_static_objects "")
foreach(source crt_static_stub.c cfg_stub_${ARCH}.c)
  run("compiling ${source}" "${LLVM_DIR}/clang" --target=${triple} -std=c11 -O2 -Wall -Werror
      -fno-stack-protector  # what guarded code calls, unguarded itself
      -c "${msvc_dir}/${source}" -o "${stubs}/${source}.obj")
  list(APPEND crt_static_objects "${stubs}/${source}.obj")
endforeach()
run("archiving crt_static.lib" "${LLVM_DIR}/llvm-lib" /nologo "/out:${stubs}/crt_static.lib"
    ${crt_static_objects})

# The kit's libraries a Visual Studio project names, and what the program
# then imports: the system's and the C runtime's DLLs, and the kit's own
# where it links them; nothing of mingw's.
set(imports bcrypt.dll kernel32.dll ntdll.dll ucrtbase.dll vcruntime140.dll)
if(LINK STREQUAL "static")
  set(kit_libraries machine_id_derived_static.lib machine_id_query_static.lib kernel32.lib bcrypt.lib)
elseif(LINK STREQUAL "shared")
  set(kit_libraries machine_id_derived.lib machine_id_query.lib kernel32.lib)
  set(imports kernel32.dll machine_id_derived.dll machine_id_query.dll ntdll.dll ucrtbase.dll)
else()
  message(FATAL_ERROR "LINK must be static or shared, not '${LINK}'")
endif()

set(build "${WORK_DIR}/build")
file(MAKE_DIRECTORY "${build}")
set(consumer "${build}/consumer-msvc.exe")
if(MODE STREQUAL "cmake-package")
  run("configuring the consumer" "${CMAKE_COMMAND}" -S "${msvc_dir}/package" -B "${build}"
      -G "${GENERATOR}" "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" -DCMAKE_BUILD_TYPE=Release
      "-Dmachine_id_query_DIR=${kit}/lib/cmake/machine_id_query" "-DMSVC_STUB_LIBS=${stubs}"
      -DLINK=${LINK} -DKIT_MAJOR=${KIT_MAJOR}
      -DCMAKE_C_STANDARD_LIBRARIES= -DCMAKE_CXX_STANDARD_LIBRARIES=)
  run("building the consumer" "${CMAKE_COMMAND}" --build "${build}" --verbose)
  # Linked with the kit's .lib files of that link, not its mingw archives.
  foreach(library IN LISTS kit_libraries)
    string(REPLACE "." "\\." pattern "${library}")
    if(library MATCHES "^machine_id_" AND NOT run_output MATCHES "lib/${pattern}")
      message(FATAL_ERROR "the package did not give ${library}:\n${run_output}")
    endif()
  endforeach()
  if(run_output MATCHES "libmachine_id_")
    message(FATAL_ERROR "the package gave mingw's archives:\n${run_output}")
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
          -fgnuc-version=4.2.1 ${mingw_defines} -isystem "${MINGW_INCLUDE}" "-I${includes}"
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
      # /GS, Visual Studio's default: its cookie is crt_static.lib's.
      run("compiling ${source} with ${CONVENTION}" "${LLVM_DIR}/clang-cl" --target=${triple}
          /nologo ${CONVENTION} ${cl_arch} /GS /O2 ${language} /clang:-fgnuc-version=4.2.1 ${mingw_defines}
          /imsvc "${MINGW_INCLUDE}" "/I${includes}" /W3 /WX /c "/Fo${build}/${source}.obj"
          -- "${msvc_dir}/${source}")  # after --: a path of /... is no option
    endforeach()
  else()
    message(FATAL_ERROR "MODE must be clang, clang-cl or cmake-package, not '${MODE}'")
  endif()
  # Visual Studio's lines: the kit's two .lib files, kernel32.lib and bcrypt.lib
  # (the DLLs' import libraries and kernel32.lib).
  set(safe_seh "")
  if(ARCH STREQUAL "x86")
    set(safe_seh /safeseh)
  endif()
  run("linking the consumer" "${LLVM_DIR}/lld-link" /nologo /nodefaultlib /subsystem:console
      /entry:consumer_start ${safe_seh} "/out:${consumer}" "${build}/consumer_msvc.c.obj"
      "${build}/consumer_msvc.cpp.obj" "/libpath:${kit}/lib" "/libpath:${stubs}"
      ${kit_libraries} vcruntime140.lib ucrtbase.lib ntdll.lib crt_static.lib)
endif()

run("reading the consumer's imports" "${LLVM_DIR}/llvm-readobj" --coff-imports "${consumer}")
string(REGEX MATCHALL "Name: [^ \n]+\\.dll" imported "${run_output}")
list(TRANSFORM imported REPLACE "^Name: " "")
list(TRANSFORM imported TOLOWER)
list(SORT imported)
if(NOT imported STREQUAL imports)
  message(FATAL_ERROR "the consumer imports [${imported}], not [${imports}]")
endif()

execute_process(COMMAND "${REFERENCE}" "${REFERENCE_HELPER}" OUTPUT_VARIABLE identifier
  RESULT_VARIABLE status)
execute_process(COMMAND "${REFERENCE}" --app com.example.licence-server "${REFERENCE_HELPER}"
  OUTPUT_VARIABLE derived RESULT_VARIABLE derived_status)
if(NOT status EQUAL 0 OR NOT derived_status EQUAL 0 OR NOT derived MATCHES "^[0-9a-f]+\n$")
  message(FATAL_ERROR "the reference gave [${identifier}] and [${derived}]")
endif()
# The helper by its bare name: the one beside the program; the DLLs beside
# it too, where Windows looks for them first (the package's targets name
# them for CMake to copy).
file(COPY_FILE "${HELPER}" "${build}/cpu-fingerprint.exe")
if(LINK STREQUAL "shared" AND NOT MODE STREQUAL "cmake-package")
  foreach(dll machine_id_query.dll machine_id_derived.dll)
    file(COPY_FILE "${kit}/bin/${dll}" "${build}/${dll}")
  endforeach()
endif()
# A program and what it must write; the package's program of the query's
# target alone writes the identifier twice.
set(runs "consumer-msvc|${identifier}${derived}")
if(MODE STREQUAL "cmake-package")
  list(APPEND runs "consumer-msvc-query|${identifier}${identifier}")
endif()
foreach(run IN LISTS runs)
  string(REGEX MATCH "^([^|]+)[|](.*)$" _ "${run}")
  set(program "${CMAKE_MATCH_1}")
  set(expected "${CMAKE_MATCH_2}")
  execute_process(COMMAND ${EMULATOR} "${build}/${program}.exe" WORKING_DIRECTORY "${WORK_DIR}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status EQUAL 0 OR NOT out STREQUAL expected OR NOT err STREQUAL "")
    message(FATAL_ERROR "${program}: status ${status}, stdout [${out}], stderr [${err}]; "
                        "expected 0, [${expected}], []")
  endif()
  message(STATUS "${MODE} ${CONVENTION} ${LINK}: ${program} reads ${out}")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
