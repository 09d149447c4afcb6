# SPDX-License-Identifier: MIT
# The slices of the macOS programs, and how a target is built for one of them.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(MACOS_SLICES x86_64 arm64)
set(MACOS_TARGET_x86_64 x86_64-apple-macos10.7)
set(MACOS_TARGET_arm64 arm64-apple-macos11)
include("${CMAKE_CURRENT_LIST_DIR}/library-minimum.cmake")

# Compiles and links target for one slice: arch's target, the stub SDK's
# declarations and stubs (macos-sdk/), nothing of this host's headers or libraries.
# An optional third argument raises the slice's minimum macOS version.
function(macos_slice target arch)
  set(triple ${MACOS_TARGET_${arch}})
  if(ARGC GREATER 2)
    set(triple ${arch}-apple-macos${ARGV2})
  endif()
  target_compile_options(${target} PRIVATE
    --target=${triple} -nostdlibinc -nostdinc++
    "SHELL:-isystem \"${CMAKE_OSX_SYSROOT}/include\"" -Os -fvisibility=hidden
    -Werror=unguarded-availability)
  target_link_options(${target} PRIVATE
    --target=${triple} "--ld-path=${MACOS_LD64}" -mlinker-version=711 -nostdlib
    LINKER:-dead_strip LINKER:-pie)
  target_link_libraries(${target} PRIVATE -lSystem)
endfunction()

# Makes name one universal file, path: for each slice a target name-<arch>
# (a STATIC or SHARED library or an EXECUTABLE) of SOURCES, linked with
# LINK (where "<arch>" stands for the slice's own), for the library's minimum
# macOS where LIBRARY_MINIMUM, and set up further by the function SETUP
# (called with the slice's target) where given; then the slices (or FILES,
# one made from each slice, in MACOS_SLICES' order) joined by lipo, built by
# the target TARGET (ALL), whose MACHINE_ID_FILE says where it is. Each
# slice's file is OUTPUT_NAME in a folder of its own (<arch>, or
# <arch>-shared for a dylib): the linker names a program's arm64 signature,
# made ad hoc, after the file it writes. Every universal file of the build
# is made here.
function(machine_id_macos_universal name path)
  cmake_parse_arguments(PARSE_ARGV 2 arg "STATIC;SHARED;EXECUTABLE;LIBRARY_MINIMUM"
    "OUTPUT_NAME;TARGET;SETUP" "SOURCES;LINK;FILES")
  foreach(arch IN LISTS MACOS_SLICES)
    set(slice ${name}-${arch})
    string(REPLACE "<arch>" "${arch}" link "${arg_LINK}")
    if(arg_STATIC)
      add_library(${slice} STATIC ${arg_SOURCES})
      set_target_properties(${slice} PROPERTIES
        ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${arch}")
      target_link_libraries(${slice} PUBLIC ${link})
    elseif(arg_SHARED)
      add_library(${slice} SHARED ${arg_SOURCES})
      set_target_properties(${slice} PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${arch}-shared")
      target_link_libraries(${slice} PRIVATE ${link})
    else()
      add_executable(${slice} ${arg_SOURCES})
      set_target_properties(${slice} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${arch}")
      target_link_libraries(${slice} PRIVATE ${link})
      if(arch STREQUAL "arm64")
        target_link_options(${slice} PRIVATE LINKER:-adhoc_codesign)
      endif()
    endif()
    set_target_properties(${slice} PROPERTIES OUTPUT_NAME ${arg_OUTPUT_NAME})
    if(arg_SETUP)
      cmake_language(CALL ${arg_SETUP} ${slice})
    endif()
    if(arg_LIBRARY_MINIMUM)
      macos_slice(${slice} ${arch} ${MACOS_LIBRARY_MINIMUM_${arch}})
    else()
      macos_slice(${slice} ${arch})
    endif()
  endforeach()

  set(files ${arg_FILES})
  set(slices "")
  foreach(arch IN LISTS MACOS_SLICES)
    list(APPEND slices ${name}-${arch})
    if(NOT arg_FILES)
      list(APPEND files "$<TARGET_FILE:${name}-${arch}>")
    endif()
  endforeach()
  get_filename_component(folder "${path}" DIRECTORY)
  get_filename_component(file_name "${path}" NAME)
  add_custom_command(OUTPUT "${path}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
    COMMAND "${MACOS_LIPO}" -create ${files} -output "${path}"
    DEPENDS ${slices} ${arg_FILES}
    COMMENT "Joining the slices into one universal ${file_name}" VERBATIM)
  add_custom_target(${arg_TARGET} ALL DEPENDS "${path}")
  set_target_properties(${arg_TARGET} PROPERTIES MACHINE_ID_FILE "${path}")
endfunction()
