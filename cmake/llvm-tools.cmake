# SPDX-License-Identifier: MIT
# One installed LLVM for everything that builds or reads Mach-O files here:
# clang, ld64.lld, llvm-lipo, llvm-ar and the rest all from the same
# version, so that a newer clang never hands its objects to an older lld.
#
# MACHINE_ID_LLVM_TOOLS_DIR (cache) picks the folder, which must hold every
# tool; left empty, the newest MACHINE_ID_LLVM_ROOT/llvm-N/bin (/usr/lib by
# default) that has every tool wins, then the folder that the clang on PATH
# lives in.
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/renamed-setting.cmake")

set(llvm_tools_needed clang clang++ ld64.lld llvm-lipo llvm-nm llvm-ar llvm-ranlib
  llvm-install-name-tool)

# Sets dir_var to the first folder of candidates that holds every needed tool.
function(llvm_tools_first_complete dir_var)
  foreach(dir IN LISTS ARGN)
    set(complete TRUE)
    foreach(tool IN LISTS llvm_tools_needed)
      if(NOT EXISTS "${dir}/${tool}")
        set(complete FALSE)
        break()
      endif()
    endforeach()
    if(complete)
      set(${dir_var} "${dir}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${dir_var} "" PARENT_SCOPE)
endfunction()

machine_id_renamed_setting(LLVM_TOOLS_DIR MACHINE_ID_LLVM_TOOLS_DIR)
set(MACHINE_ID_LLVM_TOOLS_DIR "" CACHE PATH "Folder of the LLVM tools for Mach-O builds and checks (empty: the newest installed)")
set(MACHINE_ID_LLVM_ROOT "/usr/lib" CACHE PATH "Folder whose llvm-N/bin folders are searched for the LLVM tools")
if(MACHINE_ID_LLVM_TOOLS_DIR)
  llvm_tools_first_complete(llvm_tools_dir "${MACHINE_ID_LLVM_TOOLS_DIR}")
  if(NOT llvm_tools_dir)
    message(FATAL_ERROR "MACHINE_ID_LLVM_TOOLS_DIR=${MACHINE_ID_LLVM_TOOLS_DIR} lacks one of: ${llvm_tools_needed}")
  endif()
else()
  file(GLOB llvm_versioned LIST_DIRECTORIES true "${MACHINE_ID_LLVM_ROOT}/llvm-*/bin")
  # Newest first: llvm-19 before llvm-14, by number, not by letters.
  list(SORT llvm_versioned COMPARE NATURAL ORDER DESCENDING)
  find_program(MACHINE_ID_PATH_CLANG clang)
  set(path_dir "")
  if(MACHINE_ID_PATH_CLANG)
    # Debian's /usr/bin/clang is a link into one /usr/lib/llvm-N/bin.
    file(REAL_PATH "${MACHINE_ID_PATH_CLANG}" clang_real)
    get_filename_component(path_dir "${clang_real}" DIRECTORY)
  endif()
  llvm_tools_first_complete(llvm_tools_dir ${llvm_versioned} ${path_dir})
  if(NOT llvm_tools_dir)
    message(FATAL_ERROR "No LLVM with all of ${llvm_tools_needed} found in "
                        "${MACHINE_ID_LLVM_ROOT}/llvm-*/bin or on PATH: install clang, lld and "
                        "llvm, or set MACHINE_ID_LLVM_TOOLS_DIR")
  endif()
endif()

set(LLVM_CLANG "${llvm_tools_dir}/clang")
set(LLVM_CLANGXX "${llvm_tools_dir}/clang++")
set(LLVM_LD64 "${llvm_tools_dir}/ld64.lld")
set(LLVM_LIPO "${llvm_tools_dir}/llvm-lipo")
set(LLVM_AR "${llvm_tools_dir}/llvm-ar")
set(LLVM_RANLIB "${llvm_tools_dir}/llvm-ranlib")
set(LLVM_INSTALL_NAME_TOOL "${llvm_tools_dir}/llvm-install-name-tool")
execute_process(COMMAND "${LLVM_CLANG}" --version OUTPUT_VARIABLE llvm_version_text ERROR_QUIET)
string(REGEX MATCH "version ([0-9]+)" _ "${llvm_version_text}")
set(LLVM_TOOLS_VERSION "${CMAKE_MATCH_1}")
message(STATUS "LLVM ${LLVM_TOOLS_VERSION} for Mach-O builds and checks: ${llvm_tools_dir}")
# For a folder whose scope this file's variables did not reach (the guard
# keeps it from being read twice).
set_property(GLOBAL PROPERTY MACHINE_ID_LLVM_TOOLS_DIR "${llvm_tools_dir}")
