# SPDX-License-Identifier: MIT
# The libraries for Visual Studio programs, beside the mingw
# archives of a Windows tree: machine_id_query_static.lib and
# machine_id_derived_static.lib, static libraries in MSVC's ABI, and where
# the tree builds the DLLs (caller/shared.cmake), machine_id_query.lib and
# machine_id_derived.lib, their import libraries. The static ones are built
# from the very source lists, include folders, definitions and options of
# the targets machine_id_query and machine_id_derived, by clang for the
# *-pc-windows-msvc target (mingw-w64's headers in place of the Windows
# SDK's, as in toolchains/clang-msvc.cmake), and archived by llvm-lib. Their
# objects refer to the system DLLs, to C runtime functions of vcruntime and
# the UCRT, and to the stack probe (__chkstk), the /GS cookie and the
# /guard:cf check of the C runtime's static part, never to mingw's runtime or
# libgcc; 32-bit objects are marked SafeSEH-compatible (clang marks every
# i386 object it compiles for MSVC).
#
# Included by caller/CMakeLists.txt of a Windows tree, after both targets.
include_guard(GLOBAL)

option(MACHINE_ID_MSVC_LIBRARIES
  "Windows: build the libraries for Visual Studio (MSVC ABI) too, with clang and llvm-lib"
  ${PROJECT_IS_TOP_LEVEL})
if(NOT MACHINE_ID_MSVC_LIBRARIES)
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/llvm-tools.cmake")
set(MACHINE_ID_LLVM_LIB "${llvm_tools_dir}/llvm-lib")
foreach(tool llvm-lib clang-cl lld-link llvm-dlltool llvm-readobj)
  if(NOT EXISTS "${llvm_tools_dir}/${tool}")
    message(FATAL_ERROR "The Visual Studio libraries and their tests need ${tool} beside "
      "${LLVM_CLANG} (Debian: clang, lld, llvm); -DMACHINE_ID_MSVC_LIBRARIES=OFF leaves them out")
  endif()
endforeach()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(msvc_triple x86_64-pc-windows-msvc)
  set(msvc_machine i386:x86-64)
  set(msvc_mingw_definitions "")
else()
  set(msvc_triple i686-pc-windows-msvc)
  set(msvc_machine i386)
  set(msvc_mingw_definitions -D_X86_=1)
endif()
# The objects as Visual Studio's release defaults build a library's:
#   /GS        -fstack-protector-strong (their cookie, __security_cookie, is
#              the C runtime's, as for every /GS object)
#   /guard:cf  the compiler's own -cfguard (clang before 15 has no -mguard=cf)
#   /Gy        -ffunction-sections: a function the program does not call is left out
#   /Z7        -g -gcodeview: CodeView inside each object, no PDB to ship beside
#              the .lib; the sources named under machine-id-helpers/, the
#              build tree's files by their path in it (cmake/msvc-compile.cmake),
#              the compile's folder as "." (the build record's copy of the
#              compiler's command line still names the sources' folder and
#              the compiler's: clang 14 cannot leave it out)
#   /Brepro    -mno-incremental-linker-compatible: no time stamp
set(msvc_object_options -fstack-protector-strong -Xclang -cfguard -ffunction-sections
  -g -gcodeview -ffile-compilation-dir=. "-fdebug-prefix-map=${PROJECT_SOURCE_DIR}=machine-id-helpers"
  -mno-incremental-linker-compatible)
set(msvc_compile "${CMAKE_CURRENT_LIST_DIR}/msvc-compile.cmake")
# mingw-w64's headers, the tree's own compiler's, read as by a
# GNU-compatible compiler (see toolchains/clang-msvc.cmake).
set(msvc_mingw_include "")
foreach(dir IN LISTS CMAKE_C_IMPLICIT_INCLUDE_DIRECTORIES)
  if(NOT msvc_mingw_include AND EXISTS "${dir}/windows.h")
    set(msvc_mingw_include "${dir}")
  endif()
endforeach()
if(NOT msvc_mingw_include)
  message(FATAL_ERROR "No windows.h in ${CMAKE_C_COMPILER}'s include folders "
    "(${CMAKE_C_IMPLICIT_INCLUDE_DIRECTORIES}) for the Visual Studio libraries; "
    "-DMACHINE_ID_MSVC_LIBRARIES=OFF leaves them out")
endif()
set(MACHINE_ID_MSVC_LIBRARY_DIR "${PROJECT_BINARY_DIR}/msvc")
# For the tests, which build Visual Studio programs against them.
set(MACHINE_ID_MSVC_LLVM_DIR "${llvm_tools_dir}" CACHE INTERNAL "LLVM of the Visual Studio libraries")
set(MACHINE_ID_MSVC_MINGW_INCLUDE "${msvc_mingw_include}" CACHE INTERNAL
  "mingw-w64's headers, in place of the Windows SDK's")

# Adds the custom target name (part of all) that makes library, whose path
# is its property MACHINE_ID_MSVC_LIBRARY, and installs library in the kit.
function(machine_id_msvc_library_target name library)
  add_custom_target(${name} ALL DEPENDS "${library}")
  set_target_properties(${name} PROPERTIES MACHINE_ID_MSVC_LIBRARY "${library}")
  if(MACHINE_ID_INSTALL_KIT)
    install(FILES "${library}" DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT caller-kit)
  endif()
endfunction()

# Builds <target>_static.lib in MACHINE_ID_MSVC_LIBRARY_DIR from target's
# sources, as target builds them, by the custom target <target>_msvc (part
# of all). Named as Windows names a static library beside a DLL of its own:
# <target>.lib is the DLL's import library.
function(machine_id_msvc_library target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(objects_dir "${CMAKE_CURRENT_BINARY_DIR}/msvc/${target}")
  file(MAKE_DIRECTORY "${objects_dir}")  # which clang, unlike Ninja, does not make
  # The target's own, with what its links pass on (machine_id_caller_c_options
  # among them), as its mingw build has them.
  set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  set(warnings "$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>")
  set(objects "")
  set(members "")  # by name alone: the archive names no folder of this machine
  foreach(source IN LISTS sources)
    get_filename_component(name "${source}" NAME)
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${source_dir}/${source}")
    endif()
    set(object "${objects_dir}/${name}.obj")
    add_custom_command(OUTPUT "${object}"
      COMMAND "${CMAKE_COMMAND}" "-DTREE=${PROJECT_BINARY_DIR}" "-DFOLDER=${CMAKE_CURRENT_BINARY_DIR}"
              -P "${msvc_compile}" --
              "${LLVM_CLANG}" --target=${msvc_triple} -std=c99 -Os -DNDEBUG ${msvc_object_options}
              -Xclang "-object-file-name=${name}.obj"  # the archive's member
              -fgnuc-version=4.2.1 ${msvc_mingw_definitions} -isystem "${msvc_mingw_include}"
              "-I$<JOIN:${includes},;-I>" "-D$<JOIN:${definitions},;-D>" ${warnings}
              -MD -MF "${object}.d" -c "${source}" -o "${object}"
      DEPENDS "${source}" "${msvc_compile}" DEPFILE "${object}.d"
      COMMENT "Compiling ${name} for Visual Studio (${msvc_triple})"
      COMMAND_EXPAND_LISTS VERBATIM)
    list(APPEND objects "${object}")
    list(APPEND members "${name}.obj")
  endforeach()
  set(library "${MACHINE_ID_MSVC_LIBRARY_DIR}/${target}_static.lib")
  add_custom_command(OUTPUT "${library}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${MACHINE_ID_MSVC_LIBRARY_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${library}"
    COMMAND "${MACHINE_ID_LLVM_LIB}" /nologo "/out:${library}" ${members}
    DEPENDS ${objects} WORKING_DIRECTORY "${objects_dir}"
    COMMENT "Archiving ${target}_static.lib for Visual Studio" VERBATIM)
  machine_id_msvc_library_target(${target}_msvc "${library}")
endfunction()

# Makes <target>.lib in MACHINE_ID_MSVC_LIBRARY_DIR, the import library of
# the DLL <target>_shared (caller/shared.cmake), from the .def file the DLL
# is linked with, by the custom target <target>_msvc_import (part of all).
# llvm-dlltool writes short import members, which a link takes with
# /SAFESEH (mingw's import library is of objects that /SAFESEH refuses).
function(machine_id_msvc_import_library target)
  set(dll ${target}_shared)
  get_target_property(sources ${dll} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.def$")
  set(library "${MACHINE_ID_MSVC_LIBRARY_DIR}/${target}.lib")
  add_custom_command(OUTPUT "${library}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${MACHINE_ID_MSVC_LIBRARY_DIR}"
    COMMAND "${llvm_tools_dir}/llvm-dlltool" -m ${msvc_machine} -D "$<TARGET_FILE_NAME:${dll}>"
            -d "${sources}" -l "${library}"
    DEPENDS "${sources}" COMMENT "Making ${target}.lib, the import library of ${target}.dll"
    VERBATIM)
  machine_id_msvc_library_target(${target}_msvc_import "${library}")
endfunction()

# Each import library, once caller/ has made the DLLs (if it does).
function(machine_id_msvc_import_libraries)
  foreach(target machine_id_query machine_id_derived)
    if(TARGET ${target}_shared)
      machine_id_msvc_import_library(${target})
    endif()
  endforeach()
endfunction()

machine_id_msvc_library(machine_id_query)
machine_id_msvc_library(machine_id_derived)
cmake_language(DEFER CALL machine_id_msvc_import_libraries)
