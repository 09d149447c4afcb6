# SPDX-License-Identifier: MIT
# The caller's libraries for Visual Studio programs: machine_id_query.lib and
# machine_id_derived.lib, static libraries in MSVC's ABI, beside the mingw
# archives of a Windows tree. Built from the very source lists, include
# folders, definitions and options of the targets machine_id_query and
# machine_id_derived, by clang for the *-pc-windows-msvc target (mingw-w64's
# headers standing in for the Windows SDK's, as in
# toolchains/clang-msvc.cmake), and archived by llvm-lib. Their objects
# refer to the system DLLs, to C runtime functions of vcruntime and the UCRT,
# and to the stack probe of the C runtime's static part (__chkstk), never to
# mingw's runtime or libgcc; 32-bit objects are marked SafeSEH-compatible
# (clang marks every i386 object it compiles for MSVC).
#
# Included by caller/CMakeLists.txt of a Windows tree, after both targets.
include_guard(GLOBAL)

option(MACHINE_ID_MSVC_LIBRARIES
  "Windows: build the caller's libraries for Visual Studio (MSVC ABI) too, with clang and llvm-lib"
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
  set(msvc_standin_definitions "")
else()
  set(msvc_triple i686-pc-windows-msvc)
  set(msvc_standin_definitions -D_X86_=1)
endif()
# mingw-w64's headers, the tree's own compiler's, read as by a
# GNU-compatible compiler (see toolchains/clang-msvc.cmake).
set(msvc_standin_include "")
foreach(dir IN LISTS CMAKE_C_IMPLICIT_INCLUDE_DIRECTORIES)
  if(NOT msvc_standin_include AND EXISTS "${dir}/windows.h")
    set(msvc_standin_include "${dir}")
  endif()
endforeach()
if(NOT msvc_standin_include)
  message(FATAL_ERROR "No windows.h in ${CMAKE_C_COMPILER}'s include folders "
    "(${CMAKE_C_IMPLICIT_INCLUDE_DIRECTORIES}) for the Visual Studio libraries; "
    "-DMACHINE_ID_MSVC_LIBRARIES=OFF leaves them out")
endif()
set(MACHINE_ID_MSVC_LIBRARY_DIR "${PROJECT_BINARY_DIR}/msvc")
# For the tests, which build Visual Studio programs against them.
set(MACHINE_ID_MSVC_LLVM_DIR "${llvm_tools_dir}" CACHE INTERNAL "LLVM of the Visual Studio libraries")
set(MACHINE_ID_MSVC_STANDIN_INCLUDE "${msvc_standin_include}" CACHE INTERNAL
  "Headers standing in for the Windows SDK's")

# Builds <target>.lib in MACHINE_ID_MSVC_LIBRARY_DIR from target's sources,
# as target builds them, by the custom target <target>_msvc (part of all).
function(machine_id_msvc_library target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(objects_dir "${CMAKE_CURRENT_BINARY_DIR}/msvc/${target}")
  file(MAKE_DIRECTORY "${objects_dir}")  # which clang, unlike Ninja, does not make
  # The target's own, with what its links pass on (the caller's C options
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
      COMMAND "${LLVM_CLANG}" --target=${msvc_triple} -std=c99 -Os -DNDEBUG
              -mno-incremental-linker-compatible  # no time stamp: the same bytes each build
              -fgnuc-version=4.2.1 ${msvc_standin_definitions} -isystem "${msvc_standin_include}"
              "-I$<JOIN:${includes},;-I>" "-D$<JOIN:${definitions},;-D>" ${warnings}
              -MD -MF "${object}.d" -c "${source}" -o "${object}"
      DEPENDS "${source}" DEPFILE "${object}.d"
      COMMENT "Compiling ${name} for Visual Studio (${msvc_triple})"
      COMMAND_EXPAND_LISTS VERBATIM)
    list(APPEND objects "${object}")
    list(APPEND members "${name}.obj")
  endforeach()
  set(library "${MACHINE_ID_MSVC_LIBRARY_DIR}/${target}.lib")
  add_custom_command(OUTPUT "${library}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${MACHINE_ID_MSVC_LIBRARY_DIR}"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${library}"
    COMMAND "${MACHINE_ID_LLVM_LIB}" /nologo "/out:${library}" ${members}
    DEPENDS ${objects} WORKING_DIRECTORY "${objects_dir}"
    COMMENT "Archiving ${target}.lib for Visual Studio" VERBATIM)
  add_custom_target(${target}_msvc ALL DEPENDS "${library}")
  set_target_properties(${target}_msvc PROPERTIES MACHINE_ID_MSVC_LIBRARY "${library}")
  if(MACHINE_ID_INSTALL_KIT)
    install(FILES "${library}" DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT caller-kit)
  endif()
endfunction()

machine_id_msvc_library(machine_id_query)
machine_id_msvc_library(machine_id_derived)
