# SPDX-License-Identifier: MIT
# machine_id_helpers_beside(<target>): after <target> is built, the helpers
# this tree has are copied into the folder of its file, where the
# library finds a bare name first; a 64-bit Windows tree copies the 32-bit
# cpu-fingerprint.exe of MACHINE_ID_X86_BUILD_DIR, whose key must be this
# tree's. For a parent project's program: one line after add_subdirectory or
# FetchContent_MakeAvailable.
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/handshake-key-of-tree.cmake")

# machine_id_x86_helper(<out> <who>): into <out>, the 32-bit
# cpu-fingerprint.exe of MACHINE_ID_X86_BUILD_DIR, once it is there and its
# tree holds this tree's key; else configure stops, saying why, in the name
# of <who> (what asked for it).
function(machine_id_x86_helper out who)
  set(exe "${MACHINE_ID_X86_BUILD_DIR}/cpu-fingerprint/cpu-fingerprint.exe")
  if(NOT EXISTS "${exe}")
    message(FATAL_ERROR "${who}: no 32-bit helper at ${exe}: "
                        "build one with the i686 toolchain and this key, and give its tree "
                        "as -DMACHINE_ID_X86_BUILD_DIR=...")
  endif()
  handshake_key_of_tree("${MACHINE_ID_X86_BUILD_DIR}/CMakeCache.txt" x86_)
  foreach(name HANDSHAKE_FIRST_MASK HANDSHAKE_MULTIPLIER HANDSHAKE_SECOND_MASK HANDSHAKE_ADDEND)
    if(NOT "${x86_${name}}" STREQUAL "$CACHE{${name}}")
      message(FATAL_ERROR "${who}: the 32-bit helper's tree "
                          "(${MACHINE_ID_X86_BUILD_DIR}) has another key: its ${name} is "
                          "'${x86_${name}}', this tree's '$CACHE{${name}}'")
    endif()
  endforeach()
  set(${out} "${exe}" PARENT_SCOPE)
endfunction()

function(machine_id_helpers_beside target)
  set(files "")
  set(depends "")
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    machine_id_x86_helper(exe "machine_id_helpers_beside(${target})")
    list(APPEND files "${exe}")
  endif()
  foreach(helper cpu-fingerprint platform-uuid)
    if(NOT TARGET ${helper})
      continue()
    endif()
    get_target_property(type ${helper} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND files "$<TARGET_FILE:${helper}>")
    else()  # the macOS universal file, joined from its slices
      get_target_property(universal ${helper} MACHINE_ID_FILE)
      list(APPEND files "${universal}")
    endif()
    list(APPEND depends ${helper})
  endforeach()
  if(NOT files)
    message(FATAL_ERROR "machine_id_helpers_beside(${target}): this tree builds no helper")
  endif()
  if(depends)
    add_dependencies(${target} ${depends})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different ${files} "$<TARGET_FILE_DIR:${target}>"
    COMMENT "Copying the helpers beside ${target}" VERBATIM)
endfunction()
